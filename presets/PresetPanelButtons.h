#pragma once
// The preset browser's image buttons: three pictures of the editor's image manager (normal,
// pointer over, pressed), placed on a parent with the panel as their listener.

#include "editor/toolkit/ImageManager.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

struct PresetPanelButtonImages
{
    int normal, over, down;
};

namespace PresetPanelButtonIds
{
constexpr PresetPanelButtonImages ok { 10046, 10048, 10047 }, cancel { 10049, 10051, 10050 },
    search { 10070, 10071, 10070 }, addToList { 10058, 10060, 10059 }, newList { 10061, 10063, 10062 },
    view { 10055, 10057, 10056 };
} // namespace PresetPanelButtonIds

/** A picture of the manager, or an empty one without a manager or picture. */
inline juce::Image presetPanelImage (ImageManager* images, int id)
{
    return images != nullptr ? images->getImage (id) : juce::Image();
}

/** A named image button made a visible child of parent, at bounds, telling listener. */
inline std::unique_ptr<juce::ImageButton> makePresetPanelButton (juce::Component& parent, juce::Button::Listener& listener,
                                                                 ImageManager* images, const juce::String& name,
                                                                 PresetPanelButtonImages ids, juce::Rectangle<int> bounds)
{
    auto b = std::make_unique<juce::ImageButton> (name);
    b->setImages (false, true, true, presetPanelImage (images, ids.normal), 1.0f, {},
                  presetPanelImage (images, ids.over), 1.0f, {}, presetPanelImage (images, ids.down), 1.0f, {});
    b->setBounds (bounds);
    b->addListener (&listener);
    parent.addAndMakeVisible (*b);
    return b;
}
