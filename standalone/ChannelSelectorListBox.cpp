/*
 * Shows a device's channels as tick rows and turns ticks into channel changes. The object is its
 * own list model and keeps only the row texts, which refresh() reads from the current device.
 * Ticks are not stored: painting asks the manager's setup each time. A click on a tick box, a
 * double click or Return ends in flipEnablement(), which edits a copy of that setup through
 * flipBit() and hands it back to the manager.
 */
#include "standalone/ChannelSelectorListBox.h"

namespace KUVAudioDeviceSelector
{
using ChannelList = AudioDeviceSettingsPanel::ChannelSelectorListBox;

ChannelList::ChannelSelectorListBox (const DeviceSetupDetails& s, Kind k, const juce::String& message)
    : juce::ListBox ({}, nullptr), setup (s), kind (k), noItemsMessage (message)
{
    refresh();
    setModel (this);
    setOutlineThickness (1);
}

juce::String ChannelList::pairName (const juce::String& first, const juce::String& second)
{
    // The comparison ignores case and stops at the end of the shorter name. "in_1" and "In_2"
    // share three characters, so the result is "in_1 + 2".
    int shared = 0;
    const int limit = juce::jmin (first.length(), second.length());
    while (shared < limit
           && juce::CharacterFunctions::toLowerCase (first[shared])
                  == juce::CharacterFunctions::toLowerCase (second[shared]))
        ++shared;
    return first.trimEnd() + " + " + second.substring (shared).trimEnd();
}

void ChannelList::refresh()
{
    items.clear();
    if (auto* device = setup.manager->getCurrentAudioDevice())
    {
        items = kind == inputChannels ? device->getInputChannelNames() : device->getOutputChannelNames();
        if (setup.useStereoPairs)
        {
            // An odd last channel gets a row of its own: three channels give two rows.
            juce::StringArray pairs;
            for (int i = 0; i < items.size(); i += 2)
                pairs.add (i + 1 < items.size() ? pairName (items[i], items[i + 1]) : items[i].trimEnd());
            items = pairs;
        }
    }
    updateContent();
    repaint();
}

int ChannelList::getNumRows() { return items.size(); }

int ChannelList::getBestHeight (int maxHeight)
{
    // With rows of 22 pixels and maxHeight 100, six entries get 100 / 22 = 4 rows, 88 pixels plus
    // the outline. The inner jmax keeps the range valid when maxHeight holds fewer than two rows;
    // the result is then taller than maxHeight.
    const int rowHeight = getRowHeight();
    return rowHeight * juce::jlimit (2, juce::jmax (2, maxHeight / rowHeight), getNumRows())
           + getOutlineThickness() * 2;
}

bool ChannelList::isActive (int row) const
{
    const auto config = setup.manager->getAudioDeviceSetup();
    const auto& bits = kind == inputChannels ? config.inputChannels : config.outputChannels;
    // A pair counts as on when either of its channels is: row 1 stands for channels 2 and 3.
    return setup.useStereoPairs ? (bits[row * 2] || bits[row * 2 + 1]) : bits[row];
}

void ChannelList::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected)
{
    if (! juce::isPositiveAndBelow (row, items.size()))
        return;

    if (selected)
        g.fillAll (findColour (juce::TextEditor::highlightColourId).withMultipliedAlpha (0.3f));

    const bool active = isActive (row);
    const int x = getTickRight();
    const float tick = (float) height * 0.75f;
    getLookAndFeel().drawTickBox (g, *this, (float) x - tick, ((float) height - tick) * 0.5f, tick, tick,
                                  active, true, true, false);

    g.setFont ((float) height * 0.6f);
    g.setColour (findColour (juce::ListBox::textColourId).withMultipliedAlpha (active ? 1.0f : 0.6f));
    g.drawText (items[row], x, 0, width - x - 2, height, juce::Justification::centredLeft, true);
}

void ChannelList::listBoxItemClicked (int row, const juce::MouseEvent& e)
{
    selectRow (row);
    if (e.x < getTickRight())
        flipEnablement (row);
}

void ChannelList::listBoxItemDoubleClicked (int row, const juce::MouseEvent&) { flipEnablement (row); }
void ChannelList::returnKeyPressed (int row) { flipEnablement (row); }

void ChannelList::paintOverChildren (juce::Graphics& g)
{
    // Over the list's viewport, which covers the whole box.
    juce::ListBox::paintOverChildren (g);
    if (items.isEmpty())
    {
        g.setColour (juce::Colour (0xff808080));
        g.setFont (13.0f);
        g.drawText (noItemsMessage, 0, 0, getWidth(), getHeight() / 2, juce::Justification::centred, true);
    }
}

// At the minimum, switching off does nothing. At the maximum, switching on pushes another entry
// out: the lowest one if the new index lies above it, otherwise the highest. With a maximum of 2,
// {0, 1} and index 3 give {1, 3}; {2, 3} and index 0 give {0, 2}.
void ChannelList::flipBit (juce::BigInteger& bits, int index, int minimum, int maximum)
{
    const int active = bits.countNumberOfSetBits();
    if (bits[index])
    {
        if (active > minimum)
            bits.setBit (index, false);
        return;
    }
    if (active >= maximum)
    {
        const int lowest = bits.findNextSetBit (0);
        bits.clearBit (index > lowest ? lowest : bits.getHighestBit());
    }
    bits.setBit (index, true);
}

void ChannelList::flipEnablement (int row)
{
    if (! juce::isPositiveAndBelow (row, items.size()))
        return;

    auto config = setup.manager->getAudioDeviceSetup();
    const bool input = kind == inputChannels;
    auto& channels = input ? config.inputChannels : config.outputChannels;
    const int minimum = input ? setup.minNumInputChannels : setup.minNumOutputChannels;
    const int maximum = input ? setup.maxNumInputChannels : setup.maxNumOutputChannels;

    if (setup.useStereoPairs)
    {
        // Limits and flips count in pairs here, then each pair is written back to both its
        // channels. With channel 2 alone active and a maximum of two channels, flipping row 0
        // replaces pair 1 by pair 0 and leaves channels 0 and 1 on.
        juce::BigInteger pairs;
        for (int i = 0; i < 256; i += 2)
            pairs.setBit (i / 2, channels[i] || channels[i + 1]);
        flipBit (pairs, row, minimum / 2, maximum / 2);
        for (int i = 0; i < 256; ++i)
            channels.setBit (i, pairs[i / 2]);
    }
    else
    {
        flipBit (channels, row, minimum, maximum);
    }

    (input ? config.useDefaultInputChannels : config.useDefaultOutputChannels) = false;
    setup.manager->setAudioDeviceSetup (config, true); // channel changes report nothing
}
} // namespace KUVAudioDeviceSelector
