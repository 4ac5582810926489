/*
 * Keeps a cache of the voices' normalised settings and of the axis, lock, sync and snap choices,
 * and places one handle per voice from it. Values enter through readParameter, in bulk from
 * initialiseFromModel or singly from parameterValueChanged, and both then call poll to move the
 * handles. Edits leave through writeGesture to the change notifier, while recordStep copies the
 * cache into the change set as one undo step. Placement and undo read the cache and not the model,
 * so it must be current before either runs.
 */
#include "editor/widgets/GridComponent.h"

#include "core/CoreInterfaces.h"
#include "editor/widgets/GridTapComponent.h"
#include "processor/ParameterTable.h"
#include "processor/ValueTexts.h"

namespace
{
namespace P = ParameterIndex;
namespace VP = VoiceParameter;
constexpr int kGridVoices = GridGeometry::kNumVoices;

/** The parameter of a voice counted from 0. */
int voiceParameter (int voice, int offset) noexcept { return voiceParameterIndex (voice + 1, offset); }

/** The number of items of the enumerated parameters the grid reads, for a core that names none. */
int knownSteps (int index) noexcept
{
    switch (index)
    {
        case P::VisibleVoice: return kGridVoices;
        case P::GridVertical: return 4;
        case P::GridHorizontal: return 3;
        case P::TimeSnap: return kNumTimeSnaps;
        default: break;
    }
    // ShiftMode has the same offset in each voice's block, so the remainder finds it for any
    // voice. Whatever is not named here counts as a two-way switch.
    if (index >= P::On1 && index < P::GridVertical && (index - kFirstVoiceParameter) % kVoiceParameterStride == VP::ShiftMode)
        return 3;
    return 2;
}
} // namespace

// One list drives the reading, the undo registration and the change set. A setting that an axis
// can show must be in it, or readParameter would drop its value.
const std::array<int, 9> GridComponent::kShownSettings = { VP::WetVolume, VP::Feedback,   VP::Tune,
                                                           VP::DiatonicTune, VP::FltrRes, VP::Pan,
                                                           VP::DelayTime, VP::SyncTime,  VP::FltrCutoff };

GridComponent::GridComponent()
{
    setFixedSize (kSize, kSize);
    setOpaque (false);
    for (int v = 0; v < kGridVoices; ++v)
    {
        auto* tap = new TapComponent (v);
        taps[(size_t) v] = tap;
        addAndMakeVisible (tap);
        // The place is provisional, as poll moves the handle once values are known. The size is
        // final: placeTap sets only the position.
        tap->setBounds (100, 100, GridGeometry::kTapSize, GridGeometry::kTapSize);
    }
}

// The taps are children: the widget base deletes them.
GridComponent::~GridComponent() = default;

GridComponent::TapComponent* GridComponent::getTap (int voice) const noexcept
{
    return voice >= 0 && voice < kGridVoices ? taps[(size_t) voice] : nullptr;
}

//==============================================================================
int GridComponent::itemIndexOf (int parameterIndex, float value) const
{
    int n = 0;
    if (auto* describer = getContext().valueDescriber)
        n = describer->getNumSteps (parameterIndex);
    // A missing describer leaves n at 0, so it takes the same fallback as one that names no steps.
    if (n < 1)
        n = knownSteps (parameterIndex);
    return GridGeometry::itemIndex (n, value);
}

float& GridComponent::cachedValue (int voice, int parameterIndex) noexcept
{
    const int offset = parameterIndex - voiceParameter (voice, 0);
    // The result is a reference, so a miss needs something to refer to. Zeroing scratch each time
    // keeps a value written through an earlier miss from being read back.
    if (voice < 0 || voice >= kGridVoices || offset < 0 || offset >= kVoiceParameterStride)
        return scratch = 0.0f;
    return voices[(size_t) voice].values[(size_t) offset];
}

void GridComponent::readParameter (int index, float value)
{
    switch (index)
    {
        case P::VisibleVoice: selectedVoice = itemIndexOf (index, value); return;
        case P::GridVertical: verticalAxis = itemIndexOf (index, value); return;
        case P::GridHorizontal: horizontalAxis = itemIndexOf (index, value); return;
        case P::GridVertLock: verticalLock = itemIndexOf (index, value) > 0; return;
        case P::GridHorizLock: horizontalLock = itemIndexOf (index, value) > 0; return;
        case P::TempoSync: tempoSync = itemIndexOf (index, value) > 0; return;
        case P::TimeSnap: timeSnapItem = itemIndexOf (index, value); return;
        default: break;
    }
    // The voice computed below indexes the array without a further check, so this test has to keep
    // foreign indices out.
    if (index < P::On1 || index >= P::GridVertical)
        return;

    // The voice blocks lie end to end: the quotient is the voice counted from 0, the remainder the
    // setting's offset in its block.
    const int voice = (index - kFirstVoiceParameter) / kVoiceParameterStride;
    const int offset = (index - kFirstVoiceParameter) % kVoiceParameterStride;
    auto& record = voices[(size_t) voice];
    // Of the shift modes only item 2 sets diatonic, which makes the pitch axis use DiatonicTune
    // instead of Tune.
    if (offset == VP::On)
        record.on = itemIndexOf (index, value) > 0;
    else if (offset == VP::ShiftMode)
        record.diatonic = itemIndexOf (index, value) == 2;
    else if (std::find (kShownSettings.begin(), kShownSettings.end(), offset) != kShownSettings.end())
        record.values[(size_t) offset] = value;
}

void GridComponent::initialiseFromModel()
{
    // Without a model the cache keeps what it holds, and the handles are still placed from that.
    if (auto* model = getContext().parameterValues)
    {
        for (const int index : { (int) P::GridVertLock, (int) P::GridHorizLock, (int) P::GridVertical,
                                 (int) P::GridHorizontal, (int) P::TimeSnap, (int) P::TempoSync, (int) P::VisibleVoice })
            readParameter (index, model->getParameterValue (index));

        for (int v = 0; v < kGridVoices; ++v)
        {
            readParameter (voiceParameter (v, VP::On), model->getParameterValue (voiceParameter (v, VP::On)));
            readParameter (voiceParameter (v, VP::ShiftMode), model->getParameterValue (voiceParameter (v, VP::ShiftMode)));
            for (const int offset : kShownSettings)
                readParameter (voiceParameter (v, offset), model->getParameterValue (voiceParameter (v, offset)));
        }
    }

    // These are the parameters storeChangeSet writes, and the two lists must stay in step.
    // ShiftMode, the axes and the locks are read but not recorded.
    registerForUndo (P::VisibleVoice);
    for (int v = 0; v < kGridVoices; ++v)
    {
        registerForUndo (voiceParameter (v, VP::On));
        for (const int offset : kShownSettings)
            registerForUndo (voiceParameter (v, offset));
    }

    // This can't be done in the constructor: the widget manager hands over the context after
    // construction and before this call.
    for (int v = 0; v < kGridVoices; ++v)
        taps[(size_t) v]->setImageManager (getContext().images);
    poll();
}

void GridComponent::parameterValueChanged (int parameterIndex, float normalisedValue)
{
    readParameter (parameterIndex, normalisedValue);
    // All handles are placed again, since a change of axis, tempo sync or snap moves more than
    // one.
    poll();
}

//==============================================================================
int GridComponent::getVerticalParameter (int voice) const noexcept
{
    if (voice < 0 || voice >= kGridVoices)
        return 0;
    switch (verticalAxis)
    {
        case 0: return voiceParameter (voice, VP::Feedback);
        case 1: return voiceParameter (voice, voices[(size_t) voice].diatonic ? VP::DiatonicTune : VP::Tune);
        case 2: return voiceParameter (voice, VP::FltrRes);
        case 3: return voiceParameter (voice, VP::WetVolume);
        default: return 0;
    }
}

int GridComponent::getHorizontalParameter (int voice) const noexcept
{
    if (voice < 0 || voice >= kGridVoices)
        return 0;
    switch (horizontalAxis)
    {
        case 0: return voiceParameter (voice, tempoSync ? VP::SyncTime : VP::DelayTime);
        case 1: return voiceParameter (voice, VP::FltrCutoff);
        case 2: return voiceParameter (voice, VP::Pan);
        default: return 0;
    }
}

float GridComponent::getVerticalValue (int voice) const noexcept
{
    const int index = getVerticalParameter (voice);
    // Subtracting the block's start turns the parameter index back into the offset that keys the
    // cache.
    return index > 0 ? voices[(size_t) voice].values[(size_t) (index - voiceParameter (voice, 0))] : 0.0f;
}

float GridComponent::getHorizontalPosition (int voice) const noexcept
{
    const int index = getHorizontalParameter (voice);
    if (index <= 0)
        return 0.0f;
    const float value = voices[(size_t) voice].values[(size_t) (index - voiceParameter (voice, 0))];
    // Snapping affects only the place shown. The cached sync time stays unsnapped, and that is
    // what the change set receives.
    if (horizontalAxis == 0 && tempoSync)
        return GridGeometry::snappedSyncPosition (value, GridGeometry::snapStepsPerBar (timeSnapItem));
    return value;
}

void GridComponent::placeTap (int voice)
{
    auto* tap = taps[(size_t) voice];
    // A hidden handle is positioned too, so it appears in the right place when its voice comes on.
    tap->setVisible (voices[(size_t) voice].on);
    tap->setTopLeftPosition (GridGeometry::tapLeft (getHorizontalPosition (voice), getWidth()),
                             GridGeometry::tapTop (getVerticalValue (voice), getHeight()));
}

void GridComponent::poll()
{
    for (int v = 0; v < kGridVoices; ++v)
        placeTap (v);
}

//==============================================================================
void GridComponent::storeChangeSet()
{
    auto& set = getChangeSet();
    // Five voices spread over 0..1 in steps of a quarter: voice 2 gives 0.5 and the last, voice 4,
    // gives 1.0.
    set.setValue (P::VisibleVoice, (float) selectedVoice * 0.25f);
    for (int v = 0; v < kGridVoices; ++v)
    {
        const auto& record = voices[(size_t) v];
        set.setValue (voiceParameter (v, VP::On), record.on ? 1.0f : 0.0f);
        for (const int offset : kShownSettings)
            set.setValue (voiceParameter (v, offset), record.values[(size_t) offset]);
    }
}

void GridComponent::writeGesture (int parameterIndex, float value)
{
    auto* notifier = getContext().changeNotifier;
    // Index 0 passes here, so VisibleVoice can be written this way; writeSetting is the one that
    // bars it.
    if (notifier == nullptr || parameterIndex < 0)
        return;
    notifier->beginParameterChangeGesture (parameterIndex);
    notifier->setParameterNotifyingHost (parameterIndex, value);
    notifier->endParameterChangeGesture (parameterIndex);
}

void GridComponent::writeSetting (int parameterIndex, float value)
{
    // Index 0 is VisibleVoice, never a setting: it stands for an axis outside the table.
    if (parameterIndex > 0)
        writeGesture (parameterIndex, value);
}

void GridComponent::recordStep()
{
    // The set is filled before it is handed over, and the fresh start comes last; starting afresh
    // earlier would lose the step's starting values. Without an undo handler the set still starts
    // afresh.
    storeChangeSet();
    if (auto* undo = getContext().undoHandler)
        undo->recordChange (getChangeSet(), false);
    // What was recorded is the start of anything that follows: a release that belongs to the
    // same click finds nothing left to record.
    getChangeSet().beginGesture();
}
