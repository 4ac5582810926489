#pragma once
// What the standalone window shows while the core has no editor of its own: an options menu
// with the device settings, a status line with the open device and the tempo field.

#include "core/UICommandIds.h"
#include "editor/toolkit/ImageManager.h"
#include "standalone/KUVTempo.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

class StandalonePanel : public juce::Component,
                        private juce::ChangeListener
{
public:
    /** The options menu's command for the device settings (sent to the core). */
    static constexpr int kAudioSettingsCommand = UICommand::audioMidiSettings;

    StandalonePanel (juce::AudioProcessor& core, juce::AudioDeviceManager* devices);
    ~StandalonePanel() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    /** The options menu's items, as shown. */
    static juce::PopupMenu createOptionsMenu();
    /** Sends a chosen menu command to the core; 0 (menu dismissed) does nothing. */
    void runCommand (int command);

    KUVTempo& getTempoWidget() noexcept { return tempoWidget; }
    juce::String getStatusText() const { return statusLabel.getText(); }

private:
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void showOptionsMenu();
    void updateStatus();

    juce::AudioProcessor& core;
    juce::AudioDeviceManager* devices;
    juce::TextButton optionsButton { "Options" };
    juce::Component statusBar;
    juce::Label statusLabel;
    ImageManager images;
    KUVTempo tempoWidget;
};
