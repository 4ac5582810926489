/*
 * Builds the main panel's widgets and keeps the places where several of them share a spot showing
 * the right one. The constructor registers widget types and pictures, creates the layout's
 * widgets, reads the current parameter values into the display state and sets up visibility rules
 * that read it. From then on control enters through parameterChanged, which turns a normalised
 * value into an item index, stores it in the state and applies that parameter's rules. The state
 * must be up to date before a rule runs, because the rules look only there and not at the
 * parameters.
 */
#include "editor/product/UIEditor.h"

#include "core/PluginCore.h"
#include "editor/toolkit/ToolkitImages.h"
#include "editor/widgets/DisplayWidgets.h"
#include "editor/widgets/GridGeometry.h"
#include "editor/widgets/KUVRotary.h"
#include "editor/widgets/ToolkitWidgets.h"
#include "processor/ParameterTable.h"

namespace
{
namespace P = ParameterIndex;
namespace L = EditorLayout;

// LFOs are numbered from 1 here, as in the layout helpers, while the arrays of the display state
// start at 0.
constexpr int lfoTempoSyncParameter (int lfo) { return lfoParameterIndex (lfo, LfoParameter::TempoSync); }

constexpr int kLevelMeters[] = { L::kInputMeterLeft, L::kInputMeterRight, L::kOutputMeterLeft, L::kOutputMeterRight };
} // namespace

// The order of the steps matters: createWidget needs the types registered, the rules name widgets
// that buildLayout creates, and applyAll would act on the state's default values if
// readDisplayState had not run.
UIEditor::UIEditor (PluginCore* core) : EditorBase (core)
{
    // 1. The base built the frame and the toolkit's types and pictures.
    rules.clear();
    // 2. The product's size, keeping the position.
    setSize (kWidth, kHeight);
    // 3, 4. The product's widget types and pictures.
    registerProductWidgetTypes();
    registerProductImages();
    // 5, 6. The widgets of the layout table, with the grid's further bindings.
    buildLayout();
    // 7. What the parameters choose to show, then the rules that read it.
    readDisplayState();
    // The rules get the address of the state, not a snapshot, so what parameterChanged stores
    // later is what they test.
    rules.setTarget (this, &state);
    // 8. The rules.
    addRules();
    // 9. Every rule once, carried out before the editor is first shown. The main panel's picture
    // reaches below the editor's bottom edge, over the status bar: the frame's status bar is
    // brought in front of it so its lights and label always show.
    rules.applyAll();
    // Posting only queues the request; processUIEvents carries it out before the constructor
    // returns.
    getEventQueue()->post (UIEvent::toFront (statusBar));
    processUIEvents();
}

UIEditor::~UIEditor()
{
    // Emptied here while the widgets still exist, as the base class destroys them after this body.
    // Members go in reverse order of declaration, so the state dies before the rules that point to
    // it; by then no rule is left.
    rules.clear();
}

//==============================================================================
void UIEditor::registerProductWidgetTypes()
{
    // The grid, the pitch display, the sized buttons and radios, the toggle radios and the
    // coloured knobs, in this order; a type id registered before keeps its class.
    WidgetFactoryMap product;
    // Both calls fill the same local map, from which the loop picks six types. A type that neither
    // call supplied makes at() throw std::out_of_range.
    registerDisplayWidgets (product);
    registerProductControlWidgets (product);
    for (const int typeId : { WidgetTypeId::grid, WidgetTypeId::pitchDisplay, WidgetTypeId::sizeableRadioButton,
                              WidgetTypeId::colouredRotary, WidgetTypeId::sizeableButton, WidgetTypeId::toggleRadio })
        registerWidgetType (typeId, product.at (typeId));
}

// The list is built on the first call and shared afterwards. Its runs together hold each id from 1
// to 45 once, so an added picture needs its id put in one of them.
const std::vector<int>& UIEditor::productImageIds()
{
    static const std::vector<int> ids = [] {
        std::vector<int> order { 12, 13, 14 };
        for (int id = 2; id <= 11; ++id)
            order.push_back (id);
        for (int id = 42; id <= 45; ++id)
            order.push_back (id);
        order.insert (order.end(), { 39, 40 });
        for (int id = 24; id <= 37; ++id)
            order.push_back (id);
        for (int id = 20; id <= 23; ++id)
            order.push_back (id);
        order.push_back (38);
        for (int id = 15; id <= 19; ++id)
            order.push_back (id);
        order.insert (order.end(), { 41, 1 });
        return order;
    }();
    return ids;
}

void UIEditor::registerProductImages()
{
    // A picture that is not built in stays unregistered and paints nothing.
    for (const int id : productImageIds())
    {
        int size = 0;
        if (const void* data = ToolkitImages::pngData (id, size))
            registerImage (id, data, size);
    }
}

//==============================================================================
const std::vector<int>& UIEditor::gridParameters()
{
    // Seven shared parameters come first, then eleven for each voice in turn: 7 + 5 x 11 = 62
    // bindings.
    static const std::vector<int> list = [] {
        std::vector<int> p { P::GridVertLock, P::GridHorizLock, P::VisibleVoice, P::GridVertical,
                             P::GridHorizontal, P::TempoSync, P::TimeSnap };
        namespace V = VoiceParameter;
        for (int v = 1; v <= kNumVoices; ++v)
            for (const int offset : { V::Pan, V::WetVolume, V::Feedback, V::Tune, V::DiatonicTune, V::FltrCutoff,
                                      V::FltrRes, V::DelayTime, V::SyncTime, V::On, V::ShiftMode })
                p.push_back (voiceParameterIndex (v, offset));
        return p;
    }();
    return list;
}

void UIEditor::bindGrid()
{
    for (const int parameter : gridParameters())
        getBindings().add (parameter, L::kGrid);
}

//==============================================================================
int UIEditor::toItemIndex (int parameterIndex, float normalisedValue)
{
    // With no describer the item count passed on is 0.
    auto* describer = getCoreLinks().valueDescriber;
    const int n = describer != nullptr ? describer->getNumSteps (parameterIndex) : 0;
    // With 3 items a value of 0.5 gives trunc(1.5) = 1, and 1.0 gives 3, which is held to the last
    // index, 2.
    return GridGeometry::itemIndex (n, normalisedValue);
}

int UIEditor::readItemIndex (int parameterIndex)
{
    // With no value source the parameter is read as 0.0.
    auto* values = getCoreLinks().parameterValues;
    return toItemIndex (parameterIndex, values != nullptr ? values->getParameterValue (parameterIndex) : 0.0f);
}

// For a two-item parameter this turns true at 0.5: trunc(0.5 x 2) = 1, while 0.49 still gives 0.
bool UIEditor::readItemFlag (int parameterIndex) { return readItemIndex (parameterIndex) > 0; }

void UIEditor::readDisplayState()
{
    for (int v = 1; v <= kNumVoices; ++v)
        state.shiftMode[(size_t) v - 1] = readItemIndex (voiceParameterIndex (v, VoiceParameter::ShiftMode));
    for (int n = 1; n <= kNumLfos; ++n)
        state.lfoTempoSync[(size_t) n - 1] = readItemFlag (lfoTempoSyncParameter (n));
    state.lfoPage = readItemIndex (P::LFO);
    state.tempoSync = readItemFlag (P::TempoSync);
    state.visibleVoice = readItemIndex (P::VisibleVoice);
    state.bottomPanel = readItemFlag (P::BottomPanel);
}

// Each rule names the parameter that triggers it, the widget, a test on the state and the test
// result for which the widget shows. Two widgets sharing a place get the same test with opposite
// results, so one shows whenever the other is hidden.
void UIEditor::addRules()
{
    using S = UIDisplayState;
    namespace O = L::VoiceOffset;

    const auto tempoSync = [] (const S& s) { return s.tempoSync; };
    rules.addRule (P::TempoSync, L::kTimeSnapBox, tempoSync, true);
    for (int v = 1; v <= kNumVoices; ++v)
    {
        rules.addRule (P::TempoSync, L::voicePanel (v) + O::delayTime, tempoSync, false);
        rules.addRule (P::TempoSync, L::voicePanel (v) + O::syncTime, tempoSync, true);
    }

    for (int n = 1; n <= kNumLfos; ++n)
    {
        // The number is captured by value because the test runs long after this loop has ended.
        const auto synced = [n] (const S& s) { return s.lfoTempoSync[(size_t) n - 1]; };
        rules.addRule (lfoTempoSyncParameter (n), L::lfoRate (n), synced, false);
        rules.addRule (lfoTempoSyncParameter (n), L::lfoSyncRate (n), synced, true);
    }

    for (int k = 0; k < kNumLfos; ++k)
        rules.addRule (P::LFO, L::kFirstLfoBox + k, [k] (const S& s) { return s.lfoPage == k; }, true);

    // The state counts voices from 0 and the panels from 1: visibleVoice 2 shows voicePanel (3),
    // widget 20102.
    for (int v = 1; v <= kNumVoices; ++v)
        rules.addRule (P::VisibleVoice, L::voicePanel (v), [v] (const S& s) { return s.visibleVoice == v - 1; }, true);

    for (int v = 1; v <= kNumVoices; ++v)
    {
        // Every shift mode other than 2 shows the plain tune knob.
        const auto diatonic = [v] (const S& s) { return s.shiftMode[(size_t) v - 1] == 2; };
        const int shiftMode = voiceParameterIndex (v, VoiceParameter::ShiftMode);
        rules.addRule (shiftMode, L::voicePanel (v) + O::tune, diatonic, false);
        rules.addRule (shiftMode, L::voicePanel (v) + O::diatonicTune, diatonic, true);
    }

    const auto tracking = [] (const S& s) { return s.bottomPanel; };
    rules.addRule (P::BottomPanel, L::kLfoPanel, tracking, false);
    rules.addRule (P::BottomPanel, L::kTrackingPanel, tracking, true);
}

//==============================================================================
bool UIEditor::handleCommand (int, int) { return false; }

// Works from the value passed in and does not read the parameter again.
void UIEditor::parameterChanged (int parameterIndex, float normalisedValue)
{
    const int item = toItemIndex (parameterIndex, normalisedValue);
    const bool flag = item > 0;

    // LFO and voice parameters repeat at a fixed stride, so the range check alone would also
    // accept other parameters lying in between. The zero remainder singles out the wanted one and
    // the quotient is its array index: ShiftMode1 plus two strides gives index 2, the third voice.
    if (parameterIndex == P::VisibleVoice)
        state.visibleVoice = item;
    else if (parameterIndex == P::LFO)
        state.lfoPage = item;
    else if (parameterIndex == P::TempoSync)
        state.tempoSync = flag;
    else if (parameterIndex == P::BottomPanel)
        state.bottomPanel = flag;
    else if (parameterIndex >= P::LFO1TempoSync && parameterIndex <= lfoTempoSyncParameter (kNumLfos)
             && (parameterIndex - P::LFO1TempoSync) % kLfoParameterStride == 0)
        state.lfoTempoSync[(size_t) (parameterIndex - P::LFO1TempoSync) / kLfoParameterStride] = flag;
    else if (parameterIndex >= P::ShiftMode1 && parameterIndex <= P::ShiftMode5
             && (parameterIndex - P::ShiftMode1) % kVoiceParameterStride == 0)
        state.shiftMode[(size_t) (parameterIndex - P::ShiftMode1) / kVoiceParameterStride] = item;
    else
        return;

    // Reached only after one of the branches has stored the new item, so the rules see the new
    // value.
    rules.applyForParameter (parameterIndex);
}

void UIEditor::parameterStateChanged (int, const ClosedParameterInternal&) {}

void UIEditor::stateLoaded()
{
    // The queue merges a ClearClip still waiting for the same meter into the new one.
    for (const int meter : kLevelMeters)
        getEventQueue()->post (UIEvent::clearClip (meter));
}

//==============================================================================
void UIEditor::setTuneDetents (KUVRotary& knob)
{
    // Rows with a single detent use magneticPoints instead, set in applySettings.
    knob.setSnapMode (KUVRotary::snapToNearest);
    for (const float point : L::tuneDetents())
        knob.addSnapPoint (point);
}

void UIEditor::setDiatonicDetents (KUVRotary& knob)
{
    knob.setSnapMode (KUVRotary::snapToNearest);
    for (const float point : L::diatonicDetents())
        knob.addSnapPoint (point);
}
