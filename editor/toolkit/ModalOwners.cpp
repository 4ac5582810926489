#include "editor/toolkit/ModalOwners.h"

#include "editor/toolkit/WindowStacking.h"

#include <algorithm>
#include <vector>

namespace ModalOwners
{
namespace
{
using WeakComponent = juce::Component::SafePointer<juce::Component>;

struct OwnedWindow
{
    WeakComponent window, owner;
    bool menu = false;
};

/** What the message thread knows; whichever thread is JUCE's message thread at the time (in a
    plug-in host, the one inside the editor's thread scope) reads and writes it. */
struct ModalOwnerRegistry
{
    /** Notes the component the user last pressed the mouse in. */
    struct PressWatcher final : juce::MouseListener
    {
        void mouseDown (const juce::MouseEvent& event) override
        {
            // JUCE tells global listeners of presses that a modal window blocked, too.
            if (event.eventComponent != nullptr && ! event.eventComponent->isCurrentlyBlockedByAnotherModalComponent())
                lastPressed = event.eventComponent;
        }
        WeakComponent lastPressed;
    };

    std::vector<juce::Component*> editors;
    std::vector<OwnedWindow> windows;
    WeakComponent origin;
    PressWatcher pressWatcher;
};

ModalOwnerRegistry& modalOwnerRegistry()
{
    static ModalOwnerRegistry r;
    return r;
}
} // namespace

juce::Component* ownerOf (const juce::Component* component)
{
    if (component == nullptr)
        return nullptr;
    auto& r = modalOwnerRegistry();
    auto* top = component->getTopLevelComponent();
    for (const auto& w : r.windows)
        if (w.window.getComponent() == top)
            return w.owner.getComponent();
    for (auto* editor : r.editors)
        if (editor == top || top->isParentOf (editor))
            return top;
    return nullptr;
}

namespace
{
void forgetGoneWindows()
{
    auto& r = modalOwnerRegistry();
    r.windows.erase (std::remove_if (r.windows.begin(), r.windows.end(),
                                     [] (const OwnedWindow& w) { return w.window == nullptr; }),
                     r.windows.end());
}

const OwnedWindow* findWindow (const juce::Component* window)
{
    for (const auto& w : modalOwnerRegistry().windows)
        if (w.window.getComponent() == window)
            return &w;
    return nullptr;
}
/** JUCE's topmost modal window, asked of its manager itself (the VST entry redirects the
    wrapper's own question while it closes an editor). */
juce::Component* topModalWindow()
{
    auto* modal = juce::ModalComponentManager::getInstanceWithoutCreating();
    return modal != nullptr ? modal->getModalComponent (0) : nullptr;
}
} // namespace

juce::Component* currentOwner()
{
    auto& r = modalOwnerRegistry();
    return ownerOf (r.origin != nullptr ? r.origin.getComponent() : r.pressWatcher.lastPressed.getComponent());
}

void noteOpened (juce::Component& window, const juce::Component* from)
{
    forgetGoneWindows();
    auto* owner = from != nullptr ? ownerOf (from) : currentOwner();
    modalOwnerRegistry().windows.push_back ({ WeakComponent (&window), WeakComponent (owner), false });
}

void noteMenuOpened (juce::Component& menuWindow)
{
    forgetGoneWindows();
    // A submenu is made while the menu it opens from is the topmost modal window.
    juce::Component* owner = nullptr;
    if (const auto* parent = findWindow (topModalWindow()); parent != nullptr && parent->menu)
        owner = parent->owner.getComponent();
    else
        owner = currentOwner();
    modalOwnerRegistry().windows.push_back ({ WeakComponent (&menuWindow), WeakComponent (owner), true });
}

bool letsThrough (const juce::Component& modalWindow, const juce::Component* target)
{
    if (const auto* w = findWindow (&modalWindow); w != nullptr && w->menu)
        return false;
    const auto* mine = ownerOf (&modalWindow);
    const auto* theirs = ownerOf (target);
    if (mine == nullptr || theirs == nullptr || mine == theirs)
        return false;
    // The target's own editor may have a modal window of its own up: then only that window
    // (the latest of them) takes events, as JUCE would give them to it alone.
    auto* modal = juce::ModalComponentManager::getInstanceWithoutCreating();
    for (int i = 0, n = modal != nullptr ? modal->getNumModalComponents() : 0; i < n; ++i)
        if (auto* other = modal->getModalComponent (i); other != nullptr && ownerOf (other) == theirs)
            return other == target || other->isParentOf (target);
    return true;
}

namespace
{
/** A window whose editor is not known (opened before its editor was shown, or from no editor)
    counts as every editor's: it goes with any of them, as it did before windows had owners. */
bool belongsTo (const juce::Component* window, const juce::Component* owner)
{
    const auto* mine = ownerOf (window);
    return mine == owner || mine == nullptr;
}
} // namespace

juce::Component* modalWindowOf (const juce::Component* owner, int index)
{
    auto* modal = juce::ModalComponentManager::getInstanceWithoutCreating();
    if (owner == nullptr || modal == nullptr)
        return nullptr;
    for (int i = 0, n = modal->getNumModalComponents(); i < n; ++i)
        if (auto* c = modal->getModalComponent (i); c != nullptr && belongsTo (c, owner) && index-- == 0)
            return c;
    return nullptr;
}

bool endModalWindowsOf (const juce::Component* owner, bool menusOnly)
{
    // Ending one may end others (a menu takes its submenus with it): the list is looked at anew
    // after each, through safe pointers.
    std::vector<WeakComponent> mine;
    for (int i = 0; auto* c = modalWindowOf (owner, i); ++i)
        if (const auto* w = findWindow (c); ! menusOnly || (w != nullptr && w->menu))
            mine.emplace_back (c);
    for (auto& c : mine)
        if (c != nullptr && c->isCurrentlyModal (false))
            c->exitModalState (0);
    // JUCE brings the modal windows left to the front as each ends, and on X11 that put the other
    // editors' alerts over a dialog opened after them (WindowStacking): their order is restored.
    if (! mine.empty())
        WindowStacking::restackModalWindows();
    return ! mine.empty();
}

ScopedOrigin::ScopedOrigin (const juce::Component* origin) : previous (modalOwnerRegistry().origin)
{
    modalOwnerRegistry().origin = const_cast<juce::Component*> (origin);
}

ScopedOrigin::~ScopedOrigin() { modalOwnerRegistry().origin = previous; }

void addEditor (juce::Component& editor)
{
    auto& r = modalOwnerRegistry();
    if (r.editors.empty())
        juce::Desktop::getInstance().addGlobalMouseListener (&r.pressWatcher);
    r.editors.push_back (&editor);
}

void removeEditor (juce::Component& editor)
{
    auto& r = modalOwnerRegistry();
    const auto before = r.editors.size();
    r.editors.erase (std::remove (r.editors.begin(), r.editors.end(), &editor), r.editors.end());
    if (before > 0 && r.editors.empty())
        juce::Desktop::getInstance().removeGlobalMouseListener (&r.pressWatcher);
}
} // namespace ModalOwners
