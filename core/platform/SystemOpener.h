#pragma once
// Hands a file, a folder or a web address to the desktop's opener, the way a user double-clicks
// it in the file manager: xdg-open on Linux (SystemOpenerPosix.cpp), the Windows shell's
// ShellExecuteW on Windows (SystemOpenerWindows.cpp), which shows a folder in Explorer. The
// target is passed as one argument of its own and never goes through a command shell, so
// spaces, quotes, ";", "&" or "$(...)" in a path or an address are only ever characters of it.

#include <juce_core/juce_core.h>

namespace SystemOpener
{
/** The program that opens documents and addresses with the user's default application
    (Linux; Windows asks its shell). */
constexpr const char* kOpenerProgram = "xdg-open";

/** Starts the opener for the target (a file or folder path, or a URL); false when the target
    is empty or the opener could not be started. Does not wait for the application. */
bool open (const juce::String& target);

/** Runs a program with exactly these arguments (the first names the program, looked up on
    PATH), detached from the caller: a session of its own, standard input and output on
    /dev/null, and no zombie left behind (on Windows: a process of its own without a console,
    its command line quoted so that it splits back into exactly these arguments). True once
    the program is running; false when it could not be started. */
bool startDetached (const juce::StringArray& arguments);
} // namespace SystemOpener
