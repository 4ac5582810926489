/*
 * Opens the combo box's menu itself instead of leaving it to the base class, so that the chosen id
 * reaches menuFinished() even when it equals the current one. There a new id goes through
 * setSelectedId() and the same id calls onChosenAgain.
 */
#include "standalone/DeviceTypeBox.h"

namespace KUVAudioDeviceSelector
{
void DeviceTypeBox::showPopup()
{
    // A copy, so the ticks and the placeholder row stay out of the box's own menu.
    auto menu = *getRootMenu();
    const int selected = getSelectedId();
    for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
        if (auto& item = it.getItem(); item.itemID != 0)
            item.isTicked = item.itemID == selected;
    if (menu.getNumItems() == 0)
        menu.addItem (1, getTextWhenNoChoicesAvailable(), false, false);

    // The look-and-feel's options for a combo box need the box's own label, its one child.
    auto& lookAndFeel = getLookAndFeel();
    juce::PopupMenu::Options options;
    juce::Label* label = nullptr;
    for (auto* child : getChildren())
        if ((label = dynamic_cast<juce::Label*> (child)) != nullptr)
            break;
    if (label != nullptr)
        options = lookAndFeel.getOptionsForComboBoxPopupMenu (*this, *label);
    else
        options = options.withTargetComponent (this).withMinimumWidth (getWidth()).withMaximumNumColumns (1);

    menu.setLookAndFeel (&lookAndFeel);
    // The menu outlives this call, and the box may be deleted before it closes.
    juce::Component::SafePointer<DeviceTypeBox> self (this);
    menu.showMenuAsync (options, [self] (int result)
    {
        if (self != nullptr)
            self->menuFinished (result);
    });
}

void DeviceTypeBox::menuFinished (int result)
{
    // Done for a dismissed menu (result 0) too: it clears the box's menu-open state, without which
    // the box would not open again.
    hidePopup();
    if (result == 0)
        return;
    if (result != getSelectedId())
        setSelectedId (result);
    else if (onChosenAgain != nullptr)
        onChosenAgain();
}
} // namespace KUVAudioDeviceSelector
