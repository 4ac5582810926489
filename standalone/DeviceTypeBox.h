#pragma once
// The settings dialog's device-type box: a combo box that also tells when the user picks the
// type it already shows. A plain combo box stays silent then, yet after the type's devices
// went away (the JACK server stopped and started again) choosing the shown type is how the
// user asks for them back.

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace KUVAudioDeviceSelector
{
class DeviceTypeBox final : public juce::ComboBox
{
public:
    /** Called on the message thread when the user picks the item that is already selected. */
    std::function<void()> onChosenAgain;

    /** The box's menu, as a combo box shows it; a choice of another item selects it and
        notifies the listeners, a choice of the selected one calls onChosenAgain. */
    void showPopup() override;

private:
    void menuFinished (int result);
};
} // namespace KUVAudioDeviceSelector
