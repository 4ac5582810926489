/*
 * Keeps a snapshot of the available MIDI inputs and draws one row for each. A timer refreshes the
 * snapshot, and row numbers are indexes into it. Whether an input is enabled is not stored here:
 * painting and toggling both ask the device manager, which holds that state.
 */
#include "standalone/MidiInputSelectorComponentListBox.h"

#include <atomic>

namespace KUVAudioDeviceSelector
{
namespace
{
// Shared by all lists; null selects JUCE's own device query.
std::atomic<MidiInputSelectorComponentListBox::InputLister> inputLister { nullptr };

juce::Array<juce::MidiDeviceInfo> availableInputs()
{
    // Loaded once, so the null test and the call see the same pointer.
    const auto lister = inputLister.load();
    return lister != nullptr ? lister() : juce::MidiInput::getAvailableDevices();
}
} // namespace

void MidiInputSelectorComponentListBox::setInputLister (InputLister lister) noexcept { inputLister.store (lister); }

MidiInputSelectorComponentListBox::MidiInputSelectorComponentListBox (juce::AudioDeviceManager& manager,
                                                                      const juce::String& message)
    : juce::ListBox ({}, nullptr), deviceManager (manager), noItemsMessage (message)
{
    items = availableInputs();
    setModel (this);
    setOutlineThickness (0);
    setColour (juce::ListBox::backgroundColourId, juce::Colours::white);
    // Inputs plugged in while the dialog is open appear within a second.
    startTimer (1000);
}

void MidiInputSelectorComponentListBox::refresh()
{
    const auto now = availableInputs();
    // Rows are rebuilt only when the inputs differ, but the repaint below is unconditional because
    // ticks can change elsewhere.
    if (now != items)
    {
        items = now;
        updateContent();
    }
    repaint();
}

void MidiInputSelectorComponentListBox::timerCallback() { refresh(); }

int MidiInputSelectorComponentListBox::getNumRows() { return items.size(); }

int MidiInputSelectorComponentListBox::getBestHeight (int preferredHeight)
{
    const int rowHeight = getRowHeight();
    // With rows of 22 and a preferred height of 80, five rows give min (110, 80) = 80, while one
    // row or none gives the floor of 44.
    return juce::jmax (rowHeight * 2, juce::jmin (rowHeight * getNumRows(), preferredHeight));
}

void MidiInputSelectorComponentListBox::paintListBoxItem (int row, juce::Graphics& g, int width, int height,
                                                          bool selected)
{
    // A ListBox may also paint rows beyond the last item.
    if (! juce::isPositiveAndBelow (row, items.size()))
        return;

    if (selected)
        g.fillAll (findColour (juce::TextEditor::highlightColourId).withMultipliedAlpha (0.3f));

    const auto& item = items.getReference (row);
    const int x = getTickRight();
    const float tick = (float) height * 0.75f;
    // The box ends where the name starts. For a row height of 22, x is 27 and the tick 16.5 wide,
    // so it spans 10.5 to 27, with 2.75 above it.
    getLookAndFeel().drawTickBox (g, *this, (float) x - tick, ((float) height - tick) * 0.5f, tick, tick,
                                  deviceManager.isMidiInputDeviceEnabled (item.identifier), true, true, false);

    g.setFont (juce::Font (juce::Font::getDefaultSansSerifFontName(), 12.0f, juce::Font::plain));
    g.setColour (juce::Colours::black);
    g.drawText (item.name, x, 0, width - x - 2, height, juce::Justification::centredLeft, true);
}

void MidiInputSelectorComponentListBox::flipEnablement (int row)
{
    if (! juce::isPositiveAndBelow (row, items.size()))
        return;
    const auto& id = items.getReference (row).identifier;
    deviceManager.setMidiInputDeviceEnabled (id, ! deviceManager.isMidiInputDeviceEnabled (id));
    repaint();
}

void MidiInputSelectorComponentListBox::listBoxItemClicked (int row, const juce::MouseEvent& e)
{
    selectRow (row);
    // The same limit as in painting: a click left of the name toggles, one further right only
    // selects.
    if (e.x < getTickRight())
        flipEnablement (row);
}

void MidiInputSelectorComponentListBox::listBoxItemDoubleClicked (int row, const juce::MouseEvent&)
{
    flipEnablement (row);
}

void MidiInputSelectorComponentListBox::returnKeyPressed (int row) { flipEnablement (row); }

void MidiInputSelectorComponentListBox::paint (juce::Graphics& g)
{
    juce::ListBox::paint (g);
    // Covers what the base class drew; the rows are child components, painted afterwards, and stay
    // visible.
    g.fillAll (juce::Colours::white);
}

void MidiInputSelectorComponentListBox::paintOverChildren (juce::Graphics& g)
{
    // Over the list's viewport, which covers the whole box.
    juce::ListBox::paintOverChildren (g);
    g.setColour (juce::Colour (0xff343434));
    // The stroke is centred on the bounds, so about two of its four pixels fall inside and show.
    g.drawRoundedRectangle (getLocalBounds().toFloat(), 5.0f, 4.0f);
    if (items.isEmpty())
    {
        g.setColour (juce::Colour (0xff808080));
        g.setFont (13.0f);
        // Half the height centres the message in the upper half of the box.
        g.drawText (noItemsMessage, 0, 0, getWidth(), getHeight() / 2, juce::Justification::centred, true);
    }
}

} // namespace KUVAudioDeviceSelector
