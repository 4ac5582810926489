#pragma once
// Every test of this executable runs with HOME pointed at a fresh temporary folder, made
// before the first use of JUCE's special locations and removed at the end.

#include <juce_core/juce_core.h>

namespace TempHome
{
/** The temporary home folder. */
juce::File get();
/** A fresh empty folder below it. */
juce::File makeFolder (const juce::String& name);
} // namespace TempHome
