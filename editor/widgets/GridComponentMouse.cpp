// The XY grid's mouse: press grabs a handle, drag writes its voice's two settings, release makes
// the drag one undo step; a double-click switches a voice on or off.

#include "editor/widgets/GridComponent.h"

#include "core/CoreInterfaces.h"
#include "editor/widgets/GridTapComponent.h"
#include "processor/ParameterTable.h"

namespace
{
namespace P = ParameterIndex;
namespace VP = VoiceParameter;
using GridGeometry::kTapSize;
} // namespace

// Turns presses, drags and double-clicks on the grid into parameter writes for one voice. A press
// opens a gesture, then grabTap looks for a handle under the pointer and leaves selectedVoice,
// grabOffset and grabbedTap for mouseDrag to work from. mouseUp clears grabbedTap and records the
// step. While grabbedTap is null, drags and releases do nothing. A double-click opens a gesture of
// its own and ends in switchVoiceOff or switchVoiceOn, which record their step themselves.
bool GridComponent::grabTap (int voice, int x, int y, bool reset)
{
    // The range test must come first, since voice indexes the arrays here and below.
    if (voice < 0 || voice >= GridGeometry::kNumVoices || ! voices[(size_t) voice].on)
        return false;
    auto* tap = taps[(size_t) voice];
    if (! tap->getBounds().contains (x, y))
        return false;

    selectedVoice = voice;
    // Keeps the pointer's distance from the handle's corner so that the handle does not jump to
    // the pointer: pressed at 107 with its left edge at 100, the offset is 7, and a drag to 157
    // puts the edge at 150.
    grabOffset = { x - tap->getX(), y - tap->getY() };
    grabbedTap = tap;
    writeGesture (P::VisibleVoice, (float) voice * 0.25f);

    if (reset)
    {
        auto* state = getContext().stateValues;
        // A locked axis keeps its value on a reset, and a parameter index of 0 or less is skipped.
        if (! horizontalLock)
            if (const int index = getHorizontalParameter (voice); index > 0)
                writeSetting (index, state != nullptr ? state->getDefaultValue (index) : 0.0f);
        if (! verticalLock)
            if (const int index = getVerticalParameter (voice); index > 0)
                writeSetting (index, state != nullptr ? state->getDefaultValue (index) : 0.0f);
    }
    return true;
}

void GridComponent::mouseDown (const juce::MouseEvent& e)
{
    grabbedTap = nullptr;
    fine = e.mods.isShiftDown();
    const bool reset = e.mods.isCtrlDown() || e.mods.isAltDown();

    // The gesture has to be open before grabTap runs, because grabTap already writes the visible
    // voice and, on a reset, the default values.
    storeChangeSet();
    getChangeSet().beginGesture();

    const int x = e.getPosition().x, y = e.getPosition().y;
    // The selected voice is tried first, so it wins where handles overlap; after it the lowest
    // index wins.
    if (grabTap (selectedVoice, x, y, reset))
        return;
    for (int v = 0; v < GridGeometry::kNumVoices; ++v)
        if (grabTap (v, x, y, reset))
            return;
}

void GridComponent::mouseDrag (const juce::MouseEvent& e)
{
    if (grabbedTap == nullptr)
        return;

    // Fine mode scales the travel since the press, not the position: pressed at 100 and now at
    // 150, the pointer counts as 105.
    const float rate = fine ? 0.1f : 1.0f;
    const auto press = e.getMouseDownPosition(), now = e.getPosition();
    const int px = (int) ((float) (now.x - press.x) * rate + (float) press.x);
    const int py = (int) ((float) (now.y - press.y) * rate + (float) press.y);

    // A handle's corner can travel the field less one handle size: 220 pixels wide gives a span of
    // 200, so a left edge at 50 is 0.25.
    const float spanX = (float) (getWidth() - kTapSize), spanY = (float) (getHeight() - kTapSize);
    const float x = GridGeometry::clampUnit ((float) (px - grabOffset.x) / spanX);
    // Screen y grows downward and the value upward, so a handle at the top edge gives 1.
    const float y = GridGeometry::clampUnit ((float) (grabOffset.y - py + getHeight() - kTapSize) / spanY);

    if (! verticalLock)
        writeSetting (getVerticalParameter (selectedVoice), y);
    if (! horizontalLock)
        writeSetting (getHorizontalParameter (selectedVoice), x);
}

void GridComponent::mouseUp (const juce::MouseEvent&)
{
    if (grabbedTap == nullptr)
        return;
    grabbedTap = nullptr;
    recordStep();
}

void GridComponent::mouseDoubleClick (const juce::MouseEvent& e)
{
    // The press of this click may have grabbed a handle: the double-click ends that gesture.
    grabbedTap = nullptr;
    storeChangeSet();
    getChangeSet().beginGesture();

    const auto point = e.getPosition();
    // Handles are searched before free voices, so a double-click on a handle switches its voice
    // off and never adds another.
    for (int v = 0; v < GridGeometry::kNumVoices; ++v)
    {
        if (voices[(size_t) v].on && taps[(size_t) v]->getBounds().contains (point))
        {
            switchVoiceOff (v);
            return;
        }
    }
    // Takes the first voice that is off; with all of them on, nothing changes.
    for (int v = 0; v < GridGeometry::kNumVoices; ++v)
    {
        if (! voices[(size_t) v].on)
        {
            switchVoiceOn (v, e.getMouseDownPosition());
            return;
        }
    }
}

void GridComponent::switchVoiceOff (int voice)
{
    // The voices array counts from 0, while this parameter lookup is given the voice number plus
    // one.
    writeGesture (voiceParameterIndex (voice + 1, VP::On), 0.0f);
    voices[(size_t) voice].on = false;
    recordStep();
}

void GridComponent::switchVoiceOn (int voice, juce::Point<int> press)
{
    const float spanX = (float) (getWidth() - kTapSize), spanY = (float) (getHeight() - kTapSize);
    // Half a handle is taken off so that the new handle is centred on the press: 110 in a field
    // 220 wide gives (110 - 10) / 200 = 0.5.
    const float x = GridGeometry::clampUnit ((float) (press.x - kTapSize / 2) / spanX);
    const float y = GridGeometry::clampUnit ((float) (getHeight() - press.y - kTapSize / 2) / spanY);
    const int horizontal = getHorizontalParameter (voice), vertical = getVerticalParameter (voice);

    selectedVoice = voice;
    writeGesture (P::VisibleVoice, (float) voice * 0.25f);
    writeGesture (voiceParameterIndex (voice + 1, VP::On), 1.0f);
    writeSetting (horizontal, x);
    writeSetting (vertical, y);

    voices[(size_t) voice].on = true;
    cachedValue (voice, horizontal) = x;
    cachedValue (voice, vertical) = y;
    recordStep();
}
