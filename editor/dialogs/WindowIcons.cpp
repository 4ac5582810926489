#include "editor/dialogs/WindowIcons.h"

#include "editor/toolkit/ToolkitImages.h"

juce::Image setWindowIcons (juce::Component* window)
{
    const auto icon = ToolkitImages::decodeNamed ("icon.png");
    if (window != nullptr && icon.isValid())
        if (auto* peer = window->getPeer())
            peer->setIcon (icon);
    return icon;
}
