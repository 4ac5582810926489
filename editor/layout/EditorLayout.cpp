// The rows below follow the panel from top to bottom: the voice selector, the five voice pages,
// the bottom panels with the LFO boxes, the XY grid, the tracking and grain controls, and the
// level, meter and tempo-sync corner.

#include "editor/layout/EditorLayout.h"

#include "editor/toolkit/WidgetFactory.h"
#include "processor/GraphSlots.h"
#include "processor/ParameterTable.h"

namespace EditorLayout
{
namespace
{
namespace T = WidgetTypeId;
namespace P = ParameterIndex;
namespace VP = VoiceParameter;
namespace LP = LfoParameter;

// A width and height of 0 leave the size to the widget's type; sizeOnScreen() then supplies it.
constexpr int kOwn = 0;

// Collects the rows in order. The Row& a helper returns points into the vector, so finish with
// that row before adding another: a reallocation would leave the reference dangling.
struct Builder
{
    std::vector<Row> rows;

    Row& add (int id, int type, int parent, int x, int y, int width, int height, bool visible = true)
    {
        Row w;
        w.id = id;
        w.type = type;
        w.parent = parent;
        w.x = x;
        w.y = y;
        w.width = width;
        w.height = height;
        w.visible = visible;
        rows.push_back (w);
        return rows.back();
    }

    // For a control of its type's own size that drives a parameter, so buttons and combos come
    // through here as well.
    Row& knob (int id, int type, int parent, int parameter, int x, int y, bool visible = true)
    {
        auto& w = add (id, type, parent, x, y, kOwn, kOwn, visible);
        w.parameters[0] = parameter;
        return w;
    }

    // value is the parameter value this button stands for and last the highest in its group: the
    // filter's four buttons take 0 to 3, each with last 3. The two grid lock buttons come through
    // here with an explicit size and pass -1 for both.
    Row& radio (int id, int type, int parent, int parameter, int x, int y, int width, int height, int value,
                   int last)
    {
        auto& w = add (id, type, parent, x, y, width, height);
        w.parameters[0] = parameter;
        w.radioValue = value;
        w.radioLast = last;
        return w;
    }

    Row& panel (int id, int parent, int x, int y, int width, int height, int image, bool visible = true)
    {
        auto& w = add (id, T::container, parent, x, y, width, height, visible);
        w.images = { { image, 0, 0 } };
        return w;
    }

    // Open is 19 wide and save starts 24 further right, a gap of 5. kind is 0 for the LFO panel's
    // pair, 1 for the tracking panel's and v + 1 for voice v, so voice 1 has kind 2.
    void partsetButtons (int openId, int saveId, int parent, int x, int y, int kind)
    {
        auto& open = add (openId, T::partsetOpen, parent, x, y, 19, 18);
        open.partsetKind = kind;
        open.images = { { 42, 42, 44 } };
        auto& save = add (saveId, T::partsetSave, parent, x + 24, y, 18, 18);
        save.partsetKind = kind;
        save.images = { { 43, 43, 45 } };
    }
};

Row& withImages (Row& w, int a, int b, int c)
{
    w.images = { { a, b, c } };
    return w;
}

// Gives the knob a single detent: 0.5 for the voices' pan, kUnityGainDetent for the volume knobs.
Row& withDetent (Row& w, float detent)
{
    w.detents = Detents::single;
    w.detent = detent;
    return w;
}

void addVoicePanel (Builder& b, int v)
{
    using namespace VoiceOffset;
    // Ids in the panel are this base plus a VoiceOffset, and p() maps a parameter offset to voice
    // v's index, so one set of offsets serves every voice.
    const int B = voicePanel (v);
    const auto p = [v] (int offset) { return voiceParameterIndex (v, offset); };

    b.panel (B, kMainPanel, 30, 54, 425, 232, 0);
    b.partsetButtons (B + partsetOpen, B + partsetSave, B, 362, 15, v + 1);
    b.knob (B + on, T::button, B, p (VP::On), 16, 16);
    b.knob (B + delayTime, T::rotary, B, p (VP::DelayTime), 5, 54);
    // Shares its place with the delay time knob and starts hidden, so move the two together. The
    // second parameter slot adds TimeSnap.
    b.knob (B + syncTime, T::rotary, B, p (VP::SyncTime), 5, 54, false).parameters[1] = P::TimeSnap;
    b.knob (B + feedback, T::rotary, B, p (VP::Feedback), 59, 54);
    b.knob (B + tune, T::colouredRotary, B, p (VP::Tune), 123, 54).detents = Detents::tune;
    b.knob (B + diatonicTune, T::colouredRotary, B, p (VP::DiatonicTune), 123, 54, false).detents = Detents::diatonic;
    for (int k = 0; k < 4; ++k)
        b.radio (B + filterOff + k, T::radioButton, B, p (VP::FilterType), 187 + 25 * k, 16, kOwn, kOwn, k, 3);
    b.knob (B + cutoff, T::rotary, B, p (VP::FltrCutoff), 187, 54);
    b.knob (B + res, T::rotary, B, p (VP::FltrRes), 241, 54);
    // ShiftMode runs from 0 to 2 here, but just 1 and 2 have buttons of their own.
    b.radio (B + echoShift, T::toggleRadio, B, p (VP::ShiftMode), 70, 16, kOwn, kOwn, 1, 2);
    b.radio (B + diatonic, T::toggleRadio, B, p (VP::ShiftMode), 134, 16, kOwn, kOwn, 2, 2);
    withDetent (b.knob (B + pan, T::colouredRotary, B, p (VP::Pan), 305, 54), 0.5f);
    withDetent (b.knob (B + wetVolume, T::rotary, B, p (VP::WetVolume), 359, 54), kUnityGainDetent);

    // The modulation row: a source combo above each amount knob.
    struct ModColumn
    {
        int x, source, sourceParameter, amount, amountParameter;
    };
    // Each x repeats that of the main knob above it, from 5 for delay time to 359 for the wet
    // volume; move them together.
    const ModColumn columns[7] = {
        { 5, timeModSource, VP::TimeModSrc, timeMod, VP::TimeMod },
        { 59, feedbackModSource, VP::FeedbackModSrc, feedbackMod, VP::FeedbackMod },
        { 123, tuneModSource, VP::TuneModSrc, tuneMod, VP::TuneMod },
        { 187, cutoffModSource, VP::CutoffModSrc, cutoffMod, VP::CutoffMod },
        { 241, resModSource, VP::ResModSrc, resMod, VP::ResMod },
        { 305, panModSource, VP::PanModSrc, panMod, VP::PanMod },
        { 359, volumeModSource, VP::VolModSrc, volumeMod, VP::VolumeMod },
    };
    for (const auto& c : columns)
        b.knob (B + c.source, T::combo, B, p (c.sourceParameter), c.x, 143);
    for (const auto& c : columns)
        b.knob (B + c.amount, T::colouredRotary, B, p (c.amountParameter), c.x, 165);
}

void addLfoBox (Builder& b, int n)
{
    // n counts from 1 while the box ids start at kFirstLfoBox, so LFO 1 gets the first box.
    const int box = kFirstLfoBox + n - 1;
    const auto p = [n] (int offset) { return lfoParameterIndex (n, offset); };
    b.knob (lfoTempoSync (n), T::button, box, p (LP::TempoSync), 16, 15);
    b.knob (lfoRate (n), T::rotary, box, p (LP::Rate), 60, 15);
    b.knob (lfoSyncRate (n), T::rotary, box, p (LP::SyncRate), 60, 15).steps = 19;
    b.knob (lfoShape (n), T::combo, box, p (LP::Shape), 4, 55);
}

std::vector<Row> build()
{
    Builder b;
    // 34 rows per voice, 6 per LFO and 39 others: five voices and four LFOs make 170 + 24 + 39 =
    // 233. A different count costs only memory or a reallocation, as no reference is used after
    // the next add().
    b.rows.reserve (233);

    b.panel (kMainPanel, kRoot, 6, 30, 800, 495, 1);
    for (int k = 0; k < kNumVoices; ++k)
        withImages (b.radio (kFirstVoiceRadio + k, T::sizeableRadioButton, kMainPanel, P::VisibleVoice, 75 + 20 * k, 36,
                             17, 17, k, kNumVoices - 1),
                    2 + k, 7 + k, 2 + k);

    for (int v = 1; v <= kNumVoices; ++v)
        addVoicePanel (b, v);

    withImages (b.radio (20207, T::sizeableRadioButton, kMainPanel, P::BottomPanel, 32, 304, 50, 17, 0, 1), 20, 21, 20);
    withImages (b.radio (20208, T::sizeableRadioButton, kMainPanel, P::BottomPanel, 85, 304, 66, 17, 1, 1), 22, 23, 22);
    b.panel (kLfoPanel, kMainPanel, 22, 322, 431, 108, 13);
    // Same rectangle as the LFO panel, so just one of the two starts visible.
    b.panel (kTrackingPanel, kMainPanel, 22, 322, 431, 108, 14, false);
    for (int k = 0; k < kNumLfos; ++k)
        withImages (b.radio (kFirstLfoRadio + k, T::sizeableRadioButton, kLfoPanel, P::LFO, 45 + 18 * k, 6, 17, 17, k,
                             kNumLfos - 1),
                    2 + k, 7 + k, 2 + k);
    // The boxes lie on top of each other; the first alone starts visible.
    for (int k = 0; k < kNumLfos; ++k)
        b.panel (kFirstLfoBox + k, kLfoPanel, 8, 26, 120, 160, 0, k == 0);
    for (int n = 1; n <= kNumLfos; ++n)
        addLfoBox (b, n);

    b.add (kGrid, T::grid, kMainPanel, 488, 41, kOwn, kOwn);
    // The values climb the grid's left side: 0 at y 212 is the lowest button, 3 at y 65 the
    // highest. The ids do not follow the values, so go by the value argument.
    withImages (b.radio (20021, T::sizeableRadioButton, kMainPanel, P::GridVertical, 468, 212, 17, 70, 0, 3), 25, 32, 25);
    withImages (b.radio (20020, T::sizeableRadioButton, kMainPanel, P::GridVertical, 468, 166, 17, 39, 1, 3), 24, 31, 24);
    withImages (b.radio (20023, T::sizeableRadioButton, kMainPanel, P::GridVertical, 468, 125, 17, 32, 2, 3), 27, 34, 27);
    withImages (b.radio (20022, T::sizeableRadioButton, kMainPanel, P::GridVertical, 468, 65, 17, 54, 3, 3), 26, 33, 26);
    withImages (b.radio (20018, T::sizeableButton, kMainPanel, P::GridVertLock, 468, 41, 17, 17, -1, -1), 40, 39, 39);
    withImages (b.radio (20024, T::sizeableRadioButton, kMainPanel, P::GridHorizontal, 498, 293, 40, 17, 0, 2), 28, 35, 28);
    withImages (b.radio (20026, T::sizeableRadioButton, kMainPanel, P::GridHorizontal, 588, 293, 48, 17, 1, 2), 30, 37, 30);
    withImages (b.radio (20025, T::sizeableRadioButton, kMainPanel, P::GridHorizontal, 676, 293, 32, 17, 2, 2), 29, 36, 29);
    withImages (b.radio (20019, T::sizeableButton, kMainPanel, P::GridHorizLock, 721, 293, 17, 17, -1, -1), 40, 39, 39);

    // Columns: widget id, parameter, x and number of steps, where 0 leaves the knob without steps.
    const int trackingKnobs[6][4] = { { 20008, P::TrackChannel, 14, 3 }, { 20013, P::TrackHP, 68, 0 },
                                      { 20014, P::TrackLP, 122, 0 },     { 20015, P::TrackSpeed, 176, 0 },
                                      { 20009, P::TrackKey, 240, 12 },   { 20010, P::TrackScale, 294, 10 } };
    for (const auto& k : trackingKnobs)
    {
        auto& w = b.knob (k[0], T::rotary, kTrackingPanel, k[1], k[2], 41);
        w.steps = k[3];
        // Set for this panel's stepped knobs alone; the LFO sync rate and time snap knobs set
        // steps without it.
        w.stepsAfterLayout = k[3] != 0;
    }
    b.add (kPitchDisplay, T::pitchDisplay, kTrackingPanel, 367, 41, kOwn, kOwn);
    b.partsetButtons (20011, 20012, kTrackingPanel, 178, 6, 1);

    b.knob (20240, T::rotary, kLfoPanel, P::GrainSize, 163, 41);
    b.knob (20241, T::rotary, kLfoPanel, P::GrainRange, 217, 41);
    b.knob (20242, T::rotary, kLfoPanel, P::GrainShape, 271, 41);
    b.partsetButtons (20238, 20239, kLfoPanel, 276, 5, 0);
    withDetent (b.knob (20003, T::rotary, kLfoPanel, P::DryVolume, 367, 41), kUnityGainDetent);

    withDetent (b.knob (20001, T::rotary, kMainPanel, P::InputVolume, 474, 363), kUnityGainDetent);
    withDetent (b.knob (20002, T::rotary, kMainPanel, P::OutputVolume, 548, 363), kUnityGainDetent);
    // Each meter shows its module of the output chain and clears its partner's clip light too.
    const int meters[4][4] = { { kInputMeterLeft, 526, GraphSlot::kInputMeterLeft, kInputMeterRight },
                               { kInputMeterRight, 532, GraphSlot::kInputMeterRight, kInputMeterLeft },
                               { kOutputMeterLeft, 600, GraphSlot::kOutputMeterLeft, kOutputMeterRight },
                               { kOutputMeterRight, 606, GraphSlot::kOutputMeterRight, kOutputMeterLeft } };
    // The links are mutual: within a pair each meter names the other.
    for (const auto& m : meters)
    {
        auto& w = b.add (m[0], T::vuMeter, kMainPanel, m[1], 350, kOwn, kOwn);
        w.meterSource = m[2];
        w.linkedMeter = m[3];
    }
    b.knob (20016, T::button, kMainPanel, P::TempoSync, 639, 329);
    b.panel (kTimeSnapBox, kMainPanel, 670, 315, 73, 77, 38);
    b.knob (20017, T::rotary, kTimeSnapBox, P::TimeSnap, 9, 15).steps = 8;
    return b.rows;
}

} // namespace

// Built on the first call and unchanged after that, so the pointers find() hands out stay valid
// while the program runs.
const std::vector<Row>& rows()
{
    static const std::vector<Row> table = build();
    return table;
}

// Scans from the front and returns the first match; an id without a row gives null.
const Row* find (int widgetId)
{
    for (const auto& w : rows())
        if (w.id == widgetId)
            return &w;
    return nullptr;
}

void positionInEditor (int widgetId, int& x, int& y)
{
    x = 0;
    y = 0;
    // Adds offsets up the parent chain until find() returns null, as it does for kRoot, which has
    // no row. For the time snap knob that is 9 + 670 + 6 = 685 and 15 + 315 + 30 = 360. An unknown
    // id leaves 0, 0.
    for (const auto* w = find (widgetId); w != nullptr; w = find (w->parent))
    {
        x += w->x;
        y += w->y;
    }
}

void sizeOnScreen (const Row& widget, int& width, int& height)
{
    width = widget.width;
    height = widget.height;
    // One non-zero side is enough to keep the row's own size.
    if (width != 0 || height != 0)
        return;

    switch (widget.type)
    {
        case T::rotary:
        case T::colouredRotary:
        case T::pitchDisplay: width = 48; height = 60; break;
        case T::button:
        case T::radioButton:
        case T::toggleRadio: width = 29; height = 19; break;
        case T::combo: width = 52; height = 15; break;
        case T::vuMeter: width = 7; height = 73; break;
        case T::grid: width = 250; height = 250; break;
        default: break;
    }
}

const std::vector<float>& tuneDetents()
{
    // 25 points: one per semitone; the lower half counts up from 0, the upper half down from 1,
    // so the ends land exactly on 0 and 1 and the middle on 0.5.
    static const std::vector<float> points = [] {
        std::vector<float> p;
        for (int k = 0; k <= 11; ++k)
            p.push_back ((float) (k * 100.0 / 2401.0));
        // Point 12 is written out because the step formula would give 1200 / 2401, about 0.4998.
        // Its neighbours are about 0.4581 and 0.5419, mirrored about 0.5.
        p.push_back (0.5f);
        for (int k = 13; k <= 24; ++k)
            p.push_back ((float) (1.0 - (24 - k) * 100.0 / 2401.0));
        return p;
    }();
    return points;
}

const std::vector<float>& diatonicDetents()
{
    // 15 points: one per scale step; the middle point sits just below 0.5, never on it.
    static const std::vector<float> points = [] {
        std::vector<float> p;
        for (int k = 0; k <= 7; ++k)
            p.push_back ((float) (k * 100.0 / 1401.0));
        // The lower half ends at 700 / 1401, about 0.4996; this one starts at 1 - 600 / 1401,
        // about 0.5717.
        for (int k = 8; k <= 14; ++k)
            p.push_back ((float) (1.0 - (14 - k) * 100.0 / 1401.0));
        return p;
    }();
    return points;
}
} // namespace EditorLayout
