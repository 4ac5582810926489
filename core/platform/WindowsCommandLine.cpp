#include "core/platform/WindowsCommandLine.h"

namespace WindowsCommandLine
{
juce::String quoteArgument (const juce::String& argument)
{
    if (argument.isNotEmpty() && ! argument.containsAnyOf (" \t\n\v\""))
        return argument;

    juce::String quoted ("\"");
    int backslashes = 0;
    for (auto p = argument.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;
        if (c == '\\')
        {
            ++backslashes;
            continue;
        }
        // Backslashes before a quote are escaped, and so is the quote.
        quoted << juce::String::repeatedString ("\\", c == '"' ? backslashes * 2 + 1 : backslashes);
        quoted << juce::String::charToString (c);
        backslashes = 0;
    }
    // Backslashes before the closing quote are doubled, or they would escape it.
    quoted << juce::String::repeatedString ("\\", backslashes * 2) << "\"";
    return quoted;
}

juce::String join (const juce::StringArray& arguments)
{
    juce::StringArray quoted;
    for (const auto& a : arguments)
        quoted.add (quoteArgument (a));
    return quoted.joinIntoString (" ");
}
} // namespace WindowsCommandLine
