/*
 * Splits search text at blanks and commas, then strips quotes and blanks from each piece.
 */
#include "presets/SearchWords.h"

namespace SearchWords
{
namespace
{
bool isQuote (juce::juce_wchar c) noexcept { return c == '"' || c == '\''; }
} // namespace

juce::StringArray parse (const juce::String& text)
{
    juce::StringArray tokens;
    // Commas are replaced first, even inside quotes. The text "warm pad", bass gives "warm pad"
    // with its quotes, an empty token and bass; the loop keeps warm pad and bass.
    tokens.addTokens (text.replaceCharacter (',', ' '), " \n\r\t", "\"");

    juce::StringArray words;
    for (auto token : tokens)
    {
        if (token.isNotEmpty() && isQuote (token[0]))
            token = token.substring (1);
        if (token.isNotEmpty() && isQuote (token.getLastCharacter()))
            token = token.dropLastCharacters (1);
        token = token.trim();
        if (token.isNotEmpty())
            words.add (token);
    }
    return words;
}
} // namespace SearchWords
