#include "editor/dialogs/WindowIcons.h"

#include "editor/dialogs/NativeWindowIcons.h"
#include "editor/toolkit/ToolkitImages.h"

juce::Image setWindowIcons (juce::Component* window)
{
    const auto icon = ToolkitImages::decodeNamed ("icon.png");
    // The system's own icon resource where it has one (Windows), else the picture.
    if (NativeWindowIcons::applyTo (window))
        return icon;
    if (window != nullptr && icon.isValid())
        if (auto* peer = window->getPeer())
            peer->setIcon (icon);
    return icon;
}
