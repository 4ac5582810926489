#include "wrapper/Vst2EditorClosing.h"

#include "editor/toolkit/ModalOwners.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace Vst2EditorClosing
{
namespace
{
thread_local const juce::Component* closingWindow = nullptr;
thread_local bool closing = false;
} // namespace

Scope::Scope (const juce::Component* editorWindow) noexcept : previousWindow (closingWindow), previousActive (closing)
{
    closingWindow = editorWindow;
    closing = true;
}

Scope::~Scope()
{
    closingWindow = previousWindow;
    closing = previousActive;
}
} // namespace Vst2EditorClosing

#if TARVO2_REDIRECTS_JUCE_MODAL_CALLS
// The linker's names for the two calls: juce::PopupMenu::dismissAllActiveMenus() and
// juce::Component::getCurrentlyModalComponent (int), both static, with the C calling convention
// on the platforms the redirection is made for (JUCE_CALLTYPE is empty on Linux and on x86-64
// Windows).
extern "C"
{
bool __real__ZN4juce9PopupMenu21dismissAllActiveMenusEv();
juce::Component* __real__ZN4juce9Component26getCurrentlyModalComponentEi (int index) noexcept;

bool __wrap__ZN4juce9PopupMenu21dismissAllActiveMenusEv()
{
    using namespace Vst2EditorClosing;
    if (! closing)
        return __real__ZN4juce9PopupMenu21dismissAllActiveMenusEv();
    return ModalOwners::endModalWindowsOf (closingWindow, true);
}

juce::Component* __wrap__ZN4juce9Component26getCurrentlyModalComponentEi (int index) noexcept
{
    using namespace Vst2EditorClosing;
    if (! closing)
        return __real__ZN4juce9Component26getCurrentlyModalComponentEi (index);
    return ModalOwners::modalWindowOf (closingWindow, index);
}
}
#endif
