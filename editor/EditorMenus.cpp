// The editor's options and MIDI menus: built from the core's items and shown modally, attached
// to their top-bar buttons; a choice becomes a UI command to the core.

#include "editor/EditorBase.h"

#include "editor/toolkit/ModalLoops.h"
#include "editor/toolkit/Widget.h"

#include <cstring>

namespace
{
enum OptionsMenuId
{
    audioSettingsItem = 1,
    aboutItem = 2,
    websiteItem = 3
};

enum MidiMenuId
{
    startLearnItem = 1,
    stopLearnItem = 2,
    editProgramChangesItem = 3
};

/** A menu whose separators wait for the next item, and appear only between items. */
class MenuBuilder
{
public:
    void requestSeparator() noexcept { separatorDue = true; }

    void addItem (int id, const juce::String& text, bool enabled = true)
    {
        if (separatorDue && menu.getNumItems() > 0)
            menu.addSeparator();
        separatorDue = false;
        menu.addItem (id, text, enabled);
    }

    juce::PopupMenu menu;

private:
    bool separatorDue = false;
};

/** The extender's item at index: its command id (0 for a separator) and text. */
int extenderItem (IOptionsMenuExtender& extender, int index, juce::String& text)
{
    char buffer[32] = {};
    int commandId = 0;
    extender.getItem (index, commandId, buffer);
    text = juce::String::fromUTF8 (buffer, (int) strnlen (buffer, sizeof (buffer)));
    return commandId;
}

/** Shows the menu attached to the widget and waits for the choice; 0 when dismissed. */
int showAttached (juce::PopupMenu menu, juce::Component& button)
{
    const ModalLoops::Running loop;
    return menu.showMenu (juce::PopupMenu::Options().withTargetComponent (&button));
}

/** Paints the window of the component again now, all of it. Once a menu's window has gone the X
    server asks the window below to repaint its place, but that request may wait unread in the
    X connection's queue until some other event arrives: without this, the box a choice opens
    (the About box) would show over a picture of the menu that stays until the box closes. */
void repaintWindowNow (juce::Component& component)
{
    auto& window = *component.getTopLevelComponent();
    window.repaint();
    if (auto* peer = window.getPeer())
        peer->performAnyPendingRepaintsNow();
}
} // namespace

juce::PopupMenu EditorBase::buildOptionsMenu()
{
    MenuBuilder b;
    if (isStandaloneProgram())
    {
        b.addItem (audioSettingsItem, "Audio & MIDI Configuration...");
        b.requestSeparator();
    }

    if (auto* extender = coreLinks.menuExtender)
    {
        const int n = extender->getNumItems();
        for (int i = 0; i < n; ++i)
        {
            juce::String text;
            const int commandId = extenderItem (*extender, i, text);
            if (commandId == 0)
                b.requestSeparator();
            else
                b.addItem (commandId, text);
        }
    }

    b.requestSeparator();
    b.addItem (websiteItem, "Visit Vesker Website...");
    b.requestSeparator();
    b.addItem (aboutItem, "About...");
    return b.menu;
}

juce::PopupMenu EditorBase::buildMidiMenu (bool learning)
{
    juce::PopupMenu menu;
    menu.addItem (startLearnItem, "Start MIDI Learn", ! learning);
    menu.addItem (stopLearnItem, "Stop MIDI Learn", learning);
    menu.addItem (editProgramChangesItem, "Edit MIDI Program Change List...");
    return menu;
}

bool EditorBase::showMenuAt (int buttonId, const std::function<juce::PopupMenu()>& build,
                             const std::function<void (int)>& act)
{
    if (coreLinks.stateValues == nullptr)
        return false;
    auto* button = widgets.findWidget (buttonId);
    if (button == nullptr)
        return true;

    juce::Component::SafePointer<EditorBase> self (this);
    const int chosen = showAttached (build(), *button);
    // The host may have closed the editor while the menu was open.
    if (self == nullptr)
        return true;
    repaintWindowNow (*this);
    act (chosen);
    return true;
}

bool EditorBase::showOptionsMenu()
{
    return showMenuAt (
        optionsButton, [this] { return buildOptionsMenu(); }, [this] (int chosen) { runOptionsChoice (chosen); });
}

void EditorBase::runOptionsChoice (int chosen)
{
    auto* handler = coreLinks.commandHandler;
    if (handler == nullptr || chosen == 0)
        return;

    switch (chosen)
    {
        case audioSettingsItem: handler->handleUICommand (UICommand::audioMidiSettings, 0); return;
        case aboutItem: handler->handleUICommand (UICommand::aboutBox, 0); return;
        case websiteItem: handler->handleUICommand (UICommand::makerWebsite, 0); return;
        default: break;
    }

    if (auto* extender = coreLinks.menuExtender)
    {
        const int n = extender->getNumItems();
        for (int i = 0; i < n; ++i)
        {
            juce::String text;
            if (extenderItem (*extender, i, text) == chosen)
            {
                handler->handleUICommand (chosen, 0);
                return;
            }
        }
    }
}

bool EditorBase::showMidiMenu()
{
    return showMenuAt (
        midiButton, [this] { return buildMidiMenu (coreLinks.stateValues->isMidiLearnActive()); },
        [this] (int chosen) {
            auto* handler = coreLinks.commandHandler;
            if (handler == nullptr)
                return;
            switch (chosen)
            {
                case startLearnItem: handler->handleUICommand (UICommand::startMidiLearn, 0); break;
                case stopLearnItem: handler->handleUICommand (UICommand::stopMidiLearn, 0); break;
                case editProgramChangesItem: handler->handleUICommand (UICommand::editProgramChangeList, 0); break;
                default: break;
            }
        });
}
