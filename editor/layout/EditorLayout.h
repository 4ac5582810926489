#pragma once
// The editor's layout as data: every widget of the main panel with its id, type, parent,
// parameters, place, size, first visibility and the settings applied right after it is
// created, in creation order. The editor builds itself from this table and the artwork
// generator paints captions, knob shadows and panels from the same rows, so the pictures
// and the widgets cannot drift apart.

#include <array>
#include <vector>

namespace EditorLayout
{
/** How a knob snaps after creation. */
enum class Detents
{
    none,
    tune,      ///< one detent per semitone of -12 to +12 (25 points, nearest snap)
    diatonic,  ///< one detent per scale step of -7 to +7 (15 points, nearest snap, none at 0.5)
    single     ///< one magnetic detent at `detent`
};

struct Row
{
    int id = 0;
    int type = 0;                         ///< widget type id (WidgetTypeId)
    int parent = 0;
    std::array<int, 2> parameters { { -1, -1 } }; ///< bound parameters, primary first; -1 ends
    int x = 0, y = 0;                     ///< relative to the parent
    int width = 0, height = 0;            ///< 0 x 0: the widget's own size
    bool visible = true;

    int radioValue = -1;                  ///< radio buttons: the item this one stands for...
    int radioLast = -1;                   ///< ...of the items 0 to radioLast
    std::array<int, 3> images { { 0, 0, 0 } }; ///< off/on/pressed, normal/pressed/hover, or a panel's image
    int partsetKind = -1;                 ///< partset open and save buttons
    int steps = 0;                        ///< knob steps (0: continuous)
    bool stepsAfterLayout = false;        ///< steps set after every widget exists
    Detents detents = Detents::none;
    float detent = 0.0f;                  ///< the single detent
    int meterSource = -1;                 ///< level meters: the output-chain meter module
    int linkedMeter = 0;                  ///< level meters: the partner whose clip light it clears too
};

/** The editor's size. */
constexpr int kEditorWidth = 780;
constexpr int kEditorHeight = 515;

/** Widget ids the editor's rules and the tests reach by name. */
constexpr int kRoot = 100000;
constexpr int kMainPanel = 100029;
constexpr int kFirstVoiceRadio = 20027;
constexpr int kLfoPanel = 20217;
constexpr int kTrackingPanel = 20218;
constexpr int kFirstLfoRadio = 20209;
constexpr int kFirstLfoBox = 20213;
constexpr int kGrid = 20235;
constexpr int kPitchDisplay = 20236;
constexpr int kTimeSnapBox = 20237;
constexpr int kInputMeterLeft = 20004;
constexpr int kInputMeterRight = 20005;
constexpr int kOutputMeterLeft = 20006;
constexpr int kOutputMeterRight = 20007;

/** First widget id of voice v's panel (v = 1 to 5); the panel's widgets are offsets from it. */
constexpr int voicePanel (int voice) { return 20032 + 35 * (voice - 1); }

namespace VoiceOffset
{
constexpr int partsetOpen = 1, partsetSave = 2, on = 3, echoShift = 4, diatonic = 6, tune = 8,
              diatonicTune = 9, feedback = 10, pan = 11, delayTime = 12, syncTime = 13,
              tuneMod = 14, feedbackMod = 15, timeMod = 16, cutoffMod = 17, resMod = 18,
              wetVolume = 19, filterOff = 20, filterLowPass = 21, filterBandPass = 22,
              filterHighPass = 23, cutoff = 24, res = 25, panMod = 26, volumeMod = 27,
              tuneModSource = 28, feedbackModSource = 29, timeModSource = 30,
              cutoffModSource = 31, resModSource = 32, panModSource = 33, volumeModSource = 34;
}

/** LFO n's (1 to 4) widgets: shape combo, tempo-sync button, sync-rate knob, rate knob. */
constexpr int lfoShape (int lfo) { return 20219 + 4 * (lfo - 1); }
constexpr int lfoTempoSync (int lfo) { return lfoShape (lfo) + 1; }
constexpr int lfoSyncRate (int lfo) { return lfoShape (lfo) + 2; }
constexpr int lfoRate (int lfo) { return lfoShape (lfo) + 3; }

/** 0 dB on the level knobs' -70 to +18 dB range. */
constexpr float kUnityGainDetent = 0.79545456f;

/** Every widget of the main panel, in creation order (233 rows). */
const std::vector<Row>& rows();

/** The row of a widget id, or nullptr. */
const Row* find (int widgetId);

/** A widget's position relative to the root container (the editor), summing its parents'. */
void positionInEditor (int widgetId, int& x, int& y);

/** The on-screen size of a row: its own size for 0 x 0 rows. */
void sizeOnScreen (const Row& widget, int& width, int& height);

/** The knob detents in ascending order. */
const std::vector<float>& tuneDetents();
const std::vector<float>& diatonicDetents();
} // namespace EditorLayout
