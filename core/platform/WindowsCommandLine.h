#pragma once
// A Windows program receives one command-line text, which its C runtime splits back into
// arguments (the rules of CommandLineToArgvW: blanks separate, "..." groups, backslashes
// escape a quote only in front of one). Quoting each argument by those rules makes the
// program see exactly the arguments given. Pure text: used by the Windows build, tested
// everywhere.

#include <juce_core/juce_core.h>

namespace WindowsCommandLine
{
/** The argument quoted so that it splits back as itself ("" for an empty one). */
juce::String quoteArgument (const juce::String& argument);

/** The arguments quoted and joined by spaces. */
juce::String join (const juce::StringArray& arguments);
} // namespace WindowsCommandLine
