#pragma once
// Shared by the tests of saving over a user's file: its bytes, the folder's names (hidden files
// too) and the alert a failed save brings up.

#include "tests/editor/support/ui_script.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace SavedFileChecks
{
/** The bytes of a file; empty when it cannot be read. */
inline juce::MemoryBlock bytesOf (const juce::File& f)
{
    juce::MemoryBlock b;
    f.loadFileAsData (b);
    return b;
}

/** The text of the alert that comes up within the time (then closed); empty when none does. */
inline juce::String alertText (int timeoutMs)
{
    UiTest::pumpUntil ([] { return dynamic_cast<juce::AlertWindow*> (UiTest::topModal()) != nullptr; }, timeoutMs);
    auto* alert = dynamic_cast<juce::AlertWindow*> (UiTest::topModal());
    if (alert == nullptr)
        return {};
    const auto text = alert->getDescription();
    alert->exitModalState (1);
    UiTest::pumpUntil ([] { return UiTest::topModal() == nullptr; }, 5000);
    return text;
}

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
