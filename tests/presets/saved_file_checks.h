#pragma once
// Shared by the tests of saving over a user's file: a core whose preferences and library are in
// a folder of the test's, the user's file of one kind saved as the user saves it, its bytes, the
// folder's names (hidden files too) and the alert a failed save brings up.

#include "core/PluginCore.h"
#include "tests/editor/support/ui_script.h"
#include "tests/support/library_tree_fixture.h"
#include "tests/support/preferences_fixture.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace SavedFileChecks
{
/** A core with its preferences and library below a folder, and one file of the user's that it
    saves: the preferences file (the default preset chosen), a preset or a grain partset. */
struct UserFileSaver
{
    enum class Kind { preferences, preset, partset };
    static constexpr int kGrainKind = 0;

    UserFileSaver (Kind k, const juce::File& folder, const juce::String& programText = {}, const juce::String& notesText = {})
        : kind (k), dir (folder), program (programText), notes (notesText)
    {
    }

    /** Makes the core and saves the file the first time, as the product writes it. */
    ::testing::AssertionResult saveFirst()
    {
        locations = usePreferencesBelow (dir);
        library = dir.getChildFile ("lib");
        if (! writePreferencesFile (locations.perUserFile, library, {})
            || ! library.getChildFile ("Tarvo2/Presets").createDirectory().wasOk())
            return ::testing::AssertionFailure() << "no preferences or library below " << dir.getFullPathName();
        core = std::make_unique<PluginCore>();
        if (! core->isSetUp())
            return ::testing::AssertionFailure() << "the core is not set up";
        switch (kind)
        {
            case Kind::preferences:
                file = locations.perUserFile;
                // The user picks a default preset: every key is written, the learnt controllers' too.
                core->setDefaultPreset ("[Fact]/12");
                if (! UiTest::pumpUntil ([this] { return file.loadFileAsString().contains ("[Fact]/12"); }, 5000))
                    return ::testing::AssertionFailure() << "the preferences were not written";
                break;
            case Kind::preset:
            {
                file = library.getChildFile ("Tarvo2/Presets/Mine.xml");
                auto xml = program.isNotEmpty() ? program : core->getCurrentProgramXml();
                if (! core->savePreset ("[User]/Mine.xml", xml, "Mine", "Ann", "", notes))
                    return ::testing::AssertionFailure() << "the preset was not saved";
                break;
            }
            case Kind::partset:
                file = library.getChildFile ("Tarvo2/Partsets/Grain/Mine.xml");
                names.typed = { "Mine" };
                if (! core->savePartset (kGrainKind, names, asker))
                    return ::testing::AssertionFailure() << "the partset was not saved";
                break;
        }
        return ::testing::AssertionSuccess();
    }

    /** Saves the file again, changed; false when the core says it was not saved. */
    bool saveAgain()
    {
        switch (kind)
        {
            case Kind::preferences:
            {
                const bool kept = core->setDefaultPreset ("[Fact]/13");
                // The file writes itself 25 ms after a change.
                UiTest::pumpUntil ([this] { return file.loadFileAsString().contains ("[Fact]/13"); }, 1000);
                return kept;
            }
            case Kind::preset:
            {
                auto xml = program.isNotEmpty() ? program : core->getCurrentProgramXml();
                return core->savePreset ("[User]/Mine.xml", xml, "Mine", "Bob", "", notes + " More.");
            }
            case Kind::partset:
                core->setParameter (1, 0.125f);
                names.typed = { "Mine" };
                return core->savePartset (kGrainKind, names, asker);
        }
        return false;
    }

    const Kind kind;
    const juce::File dir;
    const juce::String program, notes;
    SharedPreferencesFile::Locations locations;
    juce::File library, file;
    std::unique_ptr<PluginCore> core;
    ScriptedNames names;
    FakeAsker asker;
};

/** The bytes of a file; empty when it cannot be read. */
inline juce::MemoryBlock bytesOf (const juce::File& f)
{
    juce::MemoryBlock b;
    f.loadFileAsData (b);
    return b;
}

using UiTest::alertText;

/** Everything in the folder, hidden files too. */
inline juce::StringArray namesIn (const juce::File& folder)
{
    juce::StringArray names;
    for (const auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories, false))
        names.add (f.getFileName());
    names.sort (false);
    return names;
}
} // namespace SavedFileChecks
