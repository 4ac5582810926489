/*
 * Turns the remembered folder alias into one the browser can open on, rewriting it in order: the
 * save-mode rule, the change to the user token, then the factory fallback. The splitting into
 * components works on that finished alias.
 */
#include "presets/PresetBrowserFolder.h"

#include "core/PresetLibrary.h"

namespace PresetBrowserFolder
{
namespace
{
bool startsWithAny (const juce::String& text, std::initializer_list<const char*> tokens)
{
    for (auto* token : tokens)
        if (text.startsWith (token))
            return true;
    return false;
}
} // namespace

juce::String initialFolder (int mode, const juce::String& folder, const juce::String& presetPath)
{
    auto f = folder;
    if (mode == 1 && ! startsWithAny (f, { AliasToken::user, AliasToken::userBank }))
    {
        // Only a category falls back on the current preset's folder; other non-user aliases go
        // straight to the user root. The folder found may still carry a bank or program-file
        // token, which the token replacement below turns into the user one.
        f = f.startsWith (AliasToken::category) ? getAliasFolder (presetPath) : juce::String (AliasToken::user);
        // A category folder without a current preset path would leave nothing: save mode
        // opens on the User node then too, never on the factory bank.
        if (f.isEmpty() || f.startsWith (AliasToken::factory))
            f = AliasToken::user;
    }
    if (! startsWithAny (f, { AliasToken::factory, AliasToken::category }))
        f = replaceAliasToken (f, AliasToken::user);
    if (! startsWithAny (f, { AliasToken::user, AliasToken::hostBank, AliasToken::userFxp, AliasToken::userFxb,
                              AliasToken::userBank, AliasToken::factory, AliasToken::category }))
        f = AliasToken::factory;
    return f;
}

juce::StringArray initialComponents (int mode, const juce::String& folder, const juce::String& presetPath)
{
    juce::StringArray components;
    splitAliasPath (initialFolder (mode, folder, presetPath), components);
    return components;
}
} // namespace PresetBrowserFolder
