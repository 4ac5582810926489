/*
 * A test sets the answer flags, runs the code that uses these objects, then reads the public lists
 * and counters, which keep the calls in order. Calls without a list or flag just return a fixed
 * value.
 */
#pragma once
// Stand-ins for what the preset browser's lists talk to: the core's preset file handler, the
// alerts that ask and report, and the browser panel. Each records what it was asked.

#include "core/CoreInterfaces.h"

#include <atomic>
#include "presets/FoundPresetsModel.h"
#include "presets/PresetBrowserAsker.h"

struct FakePresetHandler final : public IPresetFileHandler
{
    bool loadPreset (const juce::String& alias, bool) override
    {
        loaded.add (alias);
        return true;
    }
    bool loadPartset (int, const juce::String&) override { return false; }
    juce::String readPresetXml (const juce::String&) override { return {}; }
    // Refuses without touching the xml and leaves no record.
    bool savePreset (const juce::String&, juce::String&, const juce::String&, const juce::String&, const juce::String&,
                     const juce::String&) override
    {
        return false;
    }
    juce::String getCurrentProgramXml() override { return {}; }
    bool initialiseProgram() override { return true; }
    bool setDefaultPreset (const juce::String& alias) override
    {
        // The alias is stored before the atomic counter goes up, and also when defaultSaves makes
        // the call fail. Another thread can poll the counter; the list itself has no such
        // protection.
        defaults.add (alias);
        ++defaultsAsked;
        return defaultSaves;
    }
    void closeBrowsers (int, bool) override {}

    juce::StringArray loaded, defaults;
    std::atomic<int> defaultsAsked { 0 }; // read by tests' key threads
    bool defaultSaves = true;
};

struct FakeAsker final : public PresetBrowserAsker
{
    bool confirm (const juce::String& text) override
    {
        // Recorded whatever the answer, so a refused question can be checked too.
        questions.add (text);
        return answer;
    }
    void report (const juce::String& text) override { reports.add (text); }
    juce::StringArray questions, reports;
    bool answer = true;
};

struct FakeBrowserPanel final : public FoundPresetsOwner
{
    // Only the url is kept, so the entry need not outlive the call.
    void showEntryInfo (const PresetListEntry& e) override { shown.add (e.url); }
    void setNameText (const juce::String& name) override { names.add (name); }
    // The comma counts the attempt first and then returns saveWorks: a failed save still raises
    // saves.
    bool saveAs() override { return ++saves, saveWorks; }
    void addEntryToProgramChangeList (const PresetListEntry& e) override { added.add (e.url); }
    void accept() override { ++accepted; }
    juce::StringArray shown, names, added;
    int saves = 0, accepted = 0;
    bool saveWorks = true;
};
