#pragma once
// A library on disk for the preset library tree's tests, with the services the tree shares:
// a found list, the core's lists, a handler that reads the factory bank and saves like the
// core, alerts that record and a name dialog that plays a script of typed names.

#include "core/PresetXml.h"
#include "presets/LibraryPaths.h"
#include "presets/LibraryTreeContext.h"
#include "presets/PresetNodeKind.h"
#include "tests/core/temp_home.h"
#include "tests/support/preset_browser_fakes.h"

#include <gtest/gtest.h>

#include <map>

/** Types the names in order; the dialog stays open while the validator refuses, and is
    cancelled when the script runs out. */
struct ScriptedNames final : public TreeNameAsker
{
    bool askName (const juce::String& title, const juce::String& initialText, GenericNameDlg::Validator& validator,
                  juce::String& name) override
    {
        titles.add (title);
        initialTexts.add (initialText);
        while (! typed.isEmpty())
        {
            const auto candidate = typed[0].trim();
            typed.remove (0);
            if (validator.validate (candidate))
            {
                name = candidate;
                return true;
            }
        }
        return false;
    }
    juce::StringArray typed, titles, initialTexts;
};

/** Reads programs from a table by url and saves like the core: the file of the alias with
    the extension "xml", the attributes replaced. */
struct TableHandler final : public IPresetFileHandler
{
    explicit TableHandler (const PresetLibrary& l) : library (l) {}
    bool loadPreset (const juce::String&, bool) override { return true; }
    bool loadPartset (int, const juce::String&) override { return false; }
    juce::String readPresetXml (const juce::String& alias) override
    {
        reads.add (alias);
        const auto it = programs.find (alias);
        return it != programs.end() ? it->second : juce::String();
    }
    bool savePreset (const juce::String& alias, juce::String& xml, const juce::String& name, const juce::String& author,
                     const juce::String& tags, const juce::String& notes) override
    {
        saves.add (alias);
        const auto file = LibraryPaths::resolve (library, alias, LibraryPaths::Folders::make);
        auto element = PresetXml::parse (xml);
        if (file == juce::File() || element == nullptr)
            return false;
        element->setAttribute ("Name", name);
        element->setAttribute ("Author", author);
        element->setAttribute ("Tags", tags);
        element->setAttribute ("Notes", notes);
        return replaceFileContents (file.withFileExtension ("xml"), PresetXml::toOneLine (*element));
    }
    juce::String getCurrentProgramXml() override { return {}; }
    bool initialiseProgram() override { return true; }
    bool setDefaultPreset (const juce::String&) override { return true; }
    void closeBrowsers (int, bool) override {}

    const PresetLibrary& library;
    std::map<juce::String, juce::String> programs;
    juce::StringArray reads, saves;
};

inline juce::String treeProgram (const juce::String& name)
{
    return "<Program Version=\"2\" Application=\"Tarvo2\" Name=\"" + name + "\" Tags=\"t\"><Parameters/></Program>";
}

struct LibraryOnDisk
{
    LibraryOnDisk()
    {
        static int counter = 0;
        root = TempHome::makeFolder ("tree" + juce::String (++counter));
        library.libraryRoot = root.getFullPathName();
        presets = juce::File (library.getPresetsFolder());
        write ("Live/Kick.xml", treeProgram ("Kick"));
        write ("Pads/Warm.xml", treeProgram ("Warm"));
        presets.getChildFile ("Pads/Soft").createDirectory();
        presets.getChildFile (".hidden").createDirectory();
        handler.programs["[Fact]/1"] = treeProgram ("Big Room");
        handler.programs["[Fact]/2"] = treeProgram ("Second");
    }

    void write (const juce::String& below, const juce::String& text)
    {
        auto f = presets.getChildFile (below);
        f.getParentDirectory().createDirectory();
        ASSERT_TRUE (f.replaceWithText (text, false, false, nullptr));
    }

    juce::File root, presets;
    PresetLibrary library;
    juce::StringArray hidden;
    juce::StringArray categories = juce::StringArray::fromTokens ("Comb,Diatonic,Echo,Filter,Harmony,Pitch,Stutter,XY",
                                                                   ",", {});
    TableHandler handler { library };
    FakeAsker asker;
    ScriptedNames names;
};

inline PresetNodeSpec folderNode (const juce::String& path)
{
    return { path.fromLastOccurrenceOf ("/", false, false), "[User]/" + path, userFolderNode };
}
inline const PresetNodeSpec userRoot { "User", "[User]", userNode };
