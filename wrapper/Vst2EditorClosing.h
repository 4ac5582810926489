#pragma once
// JUCE's VST wrapper, when it opens, closes or deletes an editor (effEditOpen, effEditClose,
// effClose), dismisses every pop-up menu of the process and ends the topmost modal window,
// whichever editor they belong to: the plug-in's instances share JUCE's modal stack, so closing
// one instance's editor answered another instance's question with Cancel and lost the name half
// typed into its dialog. The plug-in's link redirects those two calls of the wrapper (the
// linker's --wrap, CMakeLists.txt; every build): while a Scope of this thread is made for an
// instance's editor, they see only that editor's menus and modal windows (ModalOwners);
// otherwise they are JUCE's own.

namespace juce
{
class Component;
}

namespace Vst2EditorClosing
{
/** Around a call into JUCE's wrapper that may delete an instance's editor, on the thread that
    makes it (inside the editor's thread scope). `editorWindow` is the window the editor was
    opened in; null when it has none. */
class Scope
{
public:
    explicit Scope (const juce::Component* editorWindow) noexcept;
    ~Scope();
    Scope (const Scope&) = delete;
    Scope& operator= (const Scope&) = delete;

private:
    const juce::Component* const previousWindow;
    const bool previousActive;
};
} // namespace Vst2EditorClosing
