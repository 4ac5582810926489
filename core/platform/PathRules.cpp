/*
 * Decides from the text alone what a path or file name means, without touching the disk. The Style
 * argument picks the rules, so Windows paths can be judged on any system. The checks and the
 * normaliser share the same splitting into components, and the normaliser first sets the root
 * aside so that ".." cannot remove it.
 */
#include "core/platform/PathRules.h"

namespace PathRules
{
namespace
{
bool isAsciiLetter (juce::juce_wchar c) noexcept { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool hasControlCharacter (const juce::String& text)
{
    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
        if (*p < 0x20 || *p == 0x7f)
            return true;
    return false;
}

/** Splits at the style's separators; empty components are kept. */
juce::StringArray componentsOf (const juce::String& text, Style style)
{
    // The piece after the last separator is added even when empty: "a//b" gives "a", "", "b", and
    // an empty text gives one empty component.
    juce::StringArray parts;
    int start = 0;
    for (int i = 0; i < text.length(); ++i)
        if (isSeparator (text[i], style))
        {
            parts.add (text.substring (start, i));
            start = i + 1;
        }
    parts.add (text.substring (start));
    return parts;
}

/** What one component of a relative Windows path may be (empty and "." name the folder it is in). */
bool isPlainWindowsComponent (const juce::String& c)
{
    if (c.isEmpty() || c == ".")
        return true;
    // Windows drops trailing dots and spaces from a name, so "x." would reach "x" and ".. " could
    // act as "..".
    if (c == ".." || c.endsWithChar ('.') || c.endsWithChar (' '))
        return false;
    return ! c.containsAnyOf ("<>:\"|?*") && ! hasControlCharacter (c) && ! isWindowsDeviceName (c);
}

/** The length of the root at the start of the path ("/", "X:\", "X:", "\\server\share\", "\"). */
int rootLength (const juce::String& path, Style style)
{
    if (style == Style::posix)
        return path.startsWithChar ('/') ? 1 : 0;

    // Reading one past the last character gives 0, so "C:" yields 2 and "C:\" yields 3.
    if (path.length() >= 2 && isAsciiLetter (path[0]) && path[1] == ':')
        return isSeparator (path[2], style) ? 3 : 2;
    if (isSeparator (path[0], style) && isSeparator (path[1], style))
    {
        // "\\server\share\": the server and the share belong to the root.
        int i = 2, separatorsSeen = 0;
        // For "\\srv\share\x" the loop ends just after the second separator, at 12; for
        // "\\srv\share" it runs to the end, at 11.
        for (; i < path.length() && separatorsSeen < 2; ++i)
            if (isSeparator (path[i], style))
                ++separatorsSeen;
        return i;
    }
    return isSeparator (path[0], style) ? 1 : 0;
}
} // namespace

bool isSeparator (juce::juce_wchar c, Style style) noexcept
{
    return c == '/' || (style == Style::windows && c == '\\');
}

bool isFullPath (const juce::String& path, Style style)
{
    if (style == Style::posix)
        return path.startsWithChar ('/') || path.startsWithChar ('~');
    // "C:x" and "\x" are refused, since they depend on the current folder or drive.
    if (path.length() >= 3 && isAsciiLetter (path[0]) && path[1] == ':' && isSeparator (path[2], style))
        return true;
    return isSeparator (path[0], style) && isSeparator (path[1], style) && path.length() > 2
           && ! isSeparator (path[2], style);
}

bool isWindowsDeviceName (const juce::String& component)
{
    // Windows ignores the extension and the spaces before it, so "nul.txt" and "con .txt" both
    // name devices.
    const auto base = component.upToFirstOccurrenceOf (".", false, false).trimEnd().toUpperCase();
    static const juce::StringArray plainNames { "CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$" };
    if (plainNames.contains (base))
        return true;
    return base.length() == 4 && (base.startsWith ("COM") || base.startsWith ("LPT")) && base[3] >= '1'
           && base[3] <= '9';
}

// Tells whether rest, appended to a folder, stays inside it; an empty rest is the folder itself.
// Any ".." component is refused, even in "a/../b", which would come back inside.
bool staysBelow (const juce::String& rest, bool needsLeadingSeparator, Style style)
{
    if (rest.isEmpty())
        return true;
    // Aliases are written with "/" on every system.
    if (needsLeadingSeparator && ! rest.startsWithChar ('/'))
        return false;

    if (style == Style::posix)
    {
        if (rest.containsChar ('\\') && rest.contains ("..")) // "..\" where a system splits at it
            return false;
        for (const auto& c : componentsOf (rest, style))
            if (c.trim() == "..")
                return false;
        return true;
    }

    // A leading "/" only produces an empty first component, which passes.
    for (const auto& c : componentsOf (rest, style))
        if (! isPlainWindowsComponent (c))
            return false;
    return true;
}

bool isSingleComponent (const juce::String& name, Style style)
{
    const auto t = name.trim();
    if (t.isEmpty() || t == "." || t == ".." || name.length() > 255)
        return false;
    // Both separators are refused under either style, so a name accepted on one system does not
    // split into folders on another.
    if (name.containsAnyOf ("/\\") || hasControlCharacter (name))
        return false;
    if (style == Style::posix)
        return true;
    return ! name.containsAnyOf ("<>:\"|?*") && ! name.endsWithChar ('.') && ! name.endsWithChar (' ')
           && ! isWindowsDeviceName (name);
}

// Resolves "." and ".." by text only, without following symbolic links: "a/b/../c" becomes "a/c"
// and "/../x" becomes "/x".
juce::String lexicallyNormal (const juce::String& path, Style style)
{
    if (path.isEmpty())
        return {};

    const juce::String separator = style == Style::windows ? "\\" : "/";
    const int rootEnd = rootLength (path, style);
    auto root = path.substring (0, rootEnd);
    if (style == Style::windows)
        root = root.replaceCharacter ('/', '\\');
    else if (rootEnd > 0)
        root = "/";

    juce::StringArray kept;
    for (const auto& c : componentsOf (path.substring (rootEnd), style))
    {
        if (c.isEmpty() || c == ".")
            continue;
        if (c == "..")
        {
            // A ".." already kept cannot be cancelled by the next one, so "../../x" keeps both.
            if (! kept.isEmpty() && kept[kept.size() - 1] != "..")
                kept.remove (kept.size() - 1);
            else if (root.isEmpty())
                kept.add (c); // a relative path may start above its folder
            continue;         // never above the root
        }
        kept.add (c);
    }

    // A UNC root keeps its own separator only when something follows it.
    if (kept.isEmpty())
    {
        if (root.isEmpty())
            return ".";
        // The length test spares "C:\", whose separator is part of its meaning, while
        // "\\srv\share\" loses its last one.
        if (root.length() > 3 && root.endsWithChar ('\\'))
            return root.dropLastCharacters (1);
        return root;
    }
    if (root.length() > 3 && ! root.endsWithChar ('\\'))
        root << '\\';
    return root + kept.joinIntoString (separator);
}
} // namespace PathRules
