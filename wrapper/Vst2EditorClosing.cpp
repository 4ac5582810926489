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

// The linker's names for the two calls: juce::PopupMenu::dismissAllActiveMenus() and
// juce::Component::getCurrentlyModalComponent (int), both static. They are declared with JUCE's
// own calling convention: JUCE_CALLTYPE is empty on Linux and on x86-64 Windows, and stdcall on
// 32-bit Windows. There the callee pops its arguments, and the compiler decorates these names as
// it does JUCE's, with a leading underscore and an "@<bytes of arguments>" ending: what the
// linker's --wrap makes of the names CMakeLists.txt gives it. Should JUCE's arguments change, the
// __real_ name finds nothing and the link fails.
extern "C"
{
bool JUCE_CALLTYPE __real__ZN4juce9PopupMenu21dismissAllActiveMenusEv();
juce::Component* JUCE_CALLTYPE __real__ZN4juce9Component26getCurrentlyModalComponentEi (int index) noexcept;

bool JUCE_CALLTYPE __wrap__ZN4juce9PopupMenu21dismissAllActiveMenusEv()
{
    using namespace Vst2EditorClosing;
    if (! closing)
        return __real__ZN4juce9PopupMenu21dismissAllActiveMenusEv();
    return ModalOwners::endModalWindowsOf (closingWindow, true);
}

juce::Component* JUCE_CALLTYPE __wrap__ZN4juce9Component26getCurrentlyModalComponentEi (int index) noexcept
{
    using namespace Vst2EditorClosing;
    if (! closing)
        return __real__ZN4juce9Component26getCurrentlyModalComponentEi (index);
    return ModalOwners::modalWindowOf (closingWindow, index);
}
}
