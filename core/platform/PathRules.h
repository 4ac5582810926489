#pragma once
// What a path or a name may look like, for the two kinds of file system the program runs on.
// Pure text rules, no file access: the same code serves both builds, and each build asks with
// its own style (PathRules::native). On Windows "\" separates like "/", a drive letter or a
// "\\server\share" starts a full path, ":" names a drive or a hidden stream, and names such as
// "CON" or "nul.xml" are devices, so each of these is refused where a name must stay one file
// inside the library.

#include <juce_core/juce_core.h>

namespace PathRules
{
enum class Style
{
    posix,
    windows
};

/** The style of the system this build runs on. */
constexpr Style native =
#if JUCE_WINDOWS
    Style::windows;
#else
    Style::posix;
#endif

/** Whether the character separates path components ("/", and "\" on Windows). */
bool isSeparator (juce::juce_wchar c, Style style) noexcept;

/** A full path that names the same place whatever the current folder or drive: "/..." (and
    "~..." as JUCE expands it) on POSIX; "X:\..." or "X:/..." or "\\server\share..." on
    Windows (not "\x", which depends on the current drive, nor "X:x"). */
bool isFullPath (const juce::String& path, Style style);

/** A relative path below a library folder: empty, or components after separators (a leading
    one first when needsLeadingSeparator), none of which leaves the folder or names something
    other than a file or folder inside it: no ".." (nor "..\" anywhere), and on Windows no
    drive or stream (":"), no device name, no component made of dots and spaces only. */
bool staysBelow (const juce::String& rest, bool needsLeadingSeparator, Style style);

/** A name usable as one file or folder name inside a library folder: not blank, no separator
    ("/" or "\" in either style) or control character, not "." or "..", at most 255 characters;
    on Windows also none of <>:"|?*, no device name and no trailing dot or space (which Windows
    would drop, naming another file). */
bool isSingleComponent (const juce::String& name, Style style);

/** A device name on Windows: CON, PRN, AUX, NUL, COM1 to COM9, LPT1 to LPT9, in any case and
    with any extension or trailing spaces ("nul.xml", "Com1 "). */
bool isWindowsDeviceName (const juce::String& component);

/** The path with "." components, repeated and trailing separators dropped and each ".."
    taken back one component (never above the root); the root ("/", "X:\", "\\server\share\")
    is kept. Windows separators come out as "\". Empty for an empty path. */
juce::String lexicallyNormal (const juce::String& path, Style style);
} // namespace PathRules
