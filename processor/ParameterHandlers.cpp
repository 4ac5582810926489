// Parameter handlers: each turns the process value of one parameter into engine events.
// They run on whichever thread wrote the parameter: no allocation, no lock.

#include "processor/ParameterHandlers.h"

#include "processor/GraphSlots.h"
#include "processor/ParameterTable.h"
#include "processor/PluginProcess.h"
#include "processor/ValueTexts.h"
#include "processor/dsp/ProductModules.h"
#include "processor/dsp/ShiftModule.h"

#include <cmath>

// Columns are detector history, note history and latency. In each row the latency is the sum of
// both histories minus 1, plus 0, 1 or 2: { 3, 2, 5 } is 3 + 2 - 1 + 1. Keep the rows ordered from
// fast to slow, since handleTrackSpeed maps the parameter straight onto the row number.
const TrackSpeedRow TrackSpeedTable[kNumTrackSpeedRows] = {
    { 1, 1, 1 }, { 1, 1, 2 }, { 1, 1, 3 }, { 2, 1, 2 }, { 2, 1, 3 }, { 2, 1, 4 }, { 2, 2, 3 }, { 2, 2, 4 },
    { 2, 2, 5 }, { 3, 1, 3 }, { 3, 1, 4 }, { 3, 1, 5 }, { 3, 2, 4 }, { 3, 2, 5 }, { 3, 2, 6 }, { 4, 1, 4 },
    { 4, 1, 5 }, { 4, 1, 6 }, { 4, 2, 5 }, { 4, 2, 6 }, { 4, 2, 7 }, { 5, 1, 5 }, { 5, 1, 6 }, { 5, 1, 7 },
    { 5, 2, 6 }, { 5, 2, 7 }, { 5, 2, 8 }, { 6, 1, 6 }, { 6, 1, 7 }, { 6, 1, 8 }, { 6, 2, 7 }, { 6, 2, 8 },
};

namespace
{
constexpr int kMain = kChainMain;
constexpr int kVoices = kChainAllVoices;

// The process value of a list parameter already is the item number, so this only drops the
// fraction. It sets no limits: a handler that indexes an array with the result must check the
// range itself.
int itemOf (float value) noexcept { return (int) value; }

/** dst.in <- src output. */
void link (EventSender& s, int chain, int module, int input, int srcChain, int srcModule, int srcOutput = 0)
{
    // The sender keeps the target, so the receiving module must be set before the connection is
    // sent. Handlers switch an input to another source with a second link and no unlink between.
    s.setTarget (chain, module);
    s.sendConnect (srcChain, srcModule, srcOutput, input);
}

void unlink (EventSender& s, int chain, int module, int input)
{
    s.setTarget (chain, module);
    s.sendConnect (kChainNone, 0, 0, input);
}
} // namespace

//==============================================================================
void PluginProcess::handleSetValue (EventSender& s, int, int, float value, const int route[6])
{
    // route[1] is the chain and route[2] the module that takes the value. Other handlers give the
    // entries from route[1] on their own meaning, so a route only fits the handler it was written
    // for.
    s.setTarget (route[1], route[2]);
    s.sendFloat (EngineEventType::SetValue, value);
}

void PluginProcess::handleVolume (EventSender& s, int, int, float value, const int route[6])
{
    // The parameter is in dB (-70 to 18) while the volume slots hold linear gains.
    s.setTarget (route[1], route[2]);
    s.sendFloat (EngineEventType::SetValue, volumeGain (value));
}

void PluginProcess::handleGrainSize (EventSender& s, int, int, float value, const int[6])
{
    s.setTarget (kVoices, kShifter);
    s.sendFloat (ProductEventType::SetGrainSize, value);
}

void PluginProcess::handleGrainRange (EventSender& s, int, int, float value, const int[6])
{
    s.setTarget (kVoices, kShifter);
    s.sendFloat (ProductEventType::SetGrainRange, value);
}

void PluginProcess::handleGrainShape (EventSender& s, int, int, float value, const int[6])
{
    s.setTarget (kVoices, kShifter);
    s.sendFloat (ProductEventType::SetGrainShape, value);
}

void PluginProcess::handleVoiceOn (EventSender& s, int, int, float value, const int route[6])
{
    const int c = route[1];
    const int item = itemOf (value);
    // Off closes the voice's fade, whose end switches the chain off (and resets it); a gate-on
    // during the fade rises back from where it is and keeps the chain on.
    if (item > 0)
    {
        // The chain is switched on before its gate opens, so that the fade starts in a running
        // chain. Nothing is sent here to switch it off.
        s.setTarget (c, 0);
        s.sendInt (EngineEventType::SetChainOn, 1);
    }
    s.setTarget (c, kVoiceFade);
    s.sendInt (EngineEventType::Gate, item > 0 ? 1 : 0);
    // A voice that is off is also cut from the main chain's pitch guess, and gets it back with the
    // next On.
    if (item != 0)
        link (s, c, kNoteRatio, 0, kMain, kPitchGuess);
    else
        unlink (s, c, kNoteRatio, 0);
}

void PluginProcess::handleFilterType (EventSender& s, int, int, float value, const int route[6])
{
    const int c = route[1];
    const int item = itemOf (value);
    // Item 0 bypasses the filter by taking the wet signal straight from the balance. Both sides
    // must move together, or left and right would come from different points of the chain.
    const int source = item == 0 ? (int) kBalance : (int) kFilter;
    link (s, c, kWetLeft, 0, c, source, 0);
    link (s, c, kWetRight, 0, c, source, 1);
    if (item == 0)
        return;

    // The engine numbers its filter types differently from the list: items 1, 2 and 3 become 0, 2
    // and 1. Another item sends no type, so the filter keeps the one it had.
    const int type = item == 1 ? 0 : item == 2 ? 2 : item == 3 ? 1 : -1;
    if (type >= 0)
    {
        s.setTarget (c, kFilter);
        s.sendInt (EngineEventType::SetFilterType, type);
    }
}

void PluginProcess::handleShiftMode (EventSender& s, int, int, float value, const int route[6])
{
    const int c = route[1];
    const int item = itemOf (value);
    s.setTarget (c, kShifter);
    s.sendInt (ProductEventType::SetShiftMode, item);

    // Mode 2 takes its pitch from the tracked note, which is known only after the tracking
    // latency. So it reads the delayed input, and the same latency is taken off the voice's delay
    // time to keep the total as set. Both branches set the same four inputs, so that no connection
    // of the former mode survives a change.
    if (item == 2)
    {
        link (s, c, kShifter, ShiftPort::kInLeft, kMain, kDelayedLeft);
        link (s, c, kShifter, ShiftPort::kInRight, kMain, kDelayedRight);
        link (s, c, kTimeSum, 2, kMain, kNegatedLatency);
        link (s, c, kShifter, ShiftPort::kPitchCents, c, kNoteRatioSum);
    }
    else
    {
        link (s, c, kShifter, ShiftPort::kInLeft, kMain, kInputLeft);
        link (s, c, kShifter, ShiftPort::kInRight, kMain, kInputRight);
        unlink (s, c, kTimeSum, 2);
        link (s, c, kShifter, ShiftPort::kPitchCents, c, kTuneValue);
    }
}

void PluginProcess::handleTempoSync (EventSender& s, int, int, float value, const int[6])
{
    // Only input 0 of the time sum changes; modulation (input 1) and latency (input 2) stay
    // linked. The loop is needed because each voice reads the time from its own chain.
    const bool on = value > 0.0f;
    for (int c = kChainFirstVoice; c <= kChainLastVoice; ++c)
        link (s, c, kTimeSum, 0, c, on ? (int) kSyncTimeSmoothed : (int) kDelayTimeValue);
}

void PluginProcess::handleModSource (EventSender& s, int, int, float value, const int route[6])
{
    const int c = route[1];
    const int multiplier = route[2];
    // Item 0 is no source and items 1 to 4 are the LFOs: item 3 reads slot 48 + 6 * 2 = 60. The
    // multiplier's result reaches the parameter only while handleModDepth has linked it to the
    // adder.
    const int item = itemOf (value);
    if (item == 0)
        unlink (s, c, multiplier, 0);
    else if (item >= 1 && item <= 4)
        link (s, c, multiplier, 0, kMain, lfoSlot (item, kLfo1Output));
}

void PluginProcess::handleTuneModSource (EventSender& s, int, int, float value, const int route[6])
{
    const int c = route[1];
    const int item = itemOf (value);
    // Pitch modulation goes directly into the shifter, without the multiplier and adder of the
    // other paths, so the shifter is also told whether a source is present. An item outside 0 to 4
    // leaves both link and switch as they were.
    if (item == 0)
        unlink (s, c, kShifter, ShiftPort::kPitchMod);
    else if (item >= 1 && item <= 4)
        link (s, c, kShifter, ShiftPort::kPitchMod, kMain, lfoSlot (item, kLfo1Output));
    else
        return;

    s.setTarget (c, kShifter);
    s.sendInt (ProductEventType::SetPitchModOn, item == 0 ? 0 : 1);
}

void PluginProcess::handleModDepth (EventSender& s, int, int, float value, const int route[6])
{
    const int c = route[1];
    const int adder = route[2];
    const int feeder = route[3];
    const int depth = route[4];
    // At the default of 0.5 the depth is 0 and the adder's modulation input stays unlinked. The
    // depth itself is sent in both cases, so its slot agrees with the parameter when the path is
    // linked again.
    if (std::abs (value) > kModDepthThreshold)
        link (s, c, adder, 1, c, feeder);
    else
        unlink (s, c, adder, 1);
    s.setTarget (c, depth);
    s.sendFloat (EngineEventType::SetValue, value);
}

void PluginProcess::handleTuneModDepth (EventSender& s, int, int, float value, const int route[6])
{
    s.setTarget (route[1], kShifter);
    s.sendFloat (ProductEventType::SetPitchModDepth, value);
}

void PluginProcess::handleDiatonicTune (EventSender& s, int, int, float value, const int route[6])
{
    const int c = route[1];
    // Whole cents, nearest and halves up, as the value text shows them: a value a hair under an
    // item (0.2142857 for a fifth down) plays that interval exactly, not a cent flat.
    const int a = (int) std::floor (value - 50.0f + 0.5f);
    // Steps count from 0 at the bottom, with 7 as the centre. A value of 730 gives a = 680, so
    // step 6 and 80 cents, which becomes step 7 and -20 cents: the nearest step, with cents from
    // -49 to 50. The process range starts at 50, so a is not negative and the division rounds
    // down.
    int steps = a / 100;
    int cents = a - 100 * steps;
    if (cents > 50)
    {
        ++steps;
        cents -= 100;
    }
    s.setTarget (c, kNoteRatio);
    s.sendInt (ProductEventType::SetInterval, steps);
    s.setTarget (c, kNoteRatioSum);
    s.sendFloat (EngineEventType::SetValue, (float) cents);
}

void PluginProcess::handleTrackKey (EventSender& s, int, int, float value, const int[6])
{
    s.setTarget (kVoices, kNoteRatio);
    s.sendInt (ProductEventType::SetKey, itemOf (value));
}

void PluginProcess::handleTrackScale (EventSender& s, int, int, float value, const int[6])
{
    s.setTarget (kVoices, kNoteRatio);
    s.sendInt (ProductEventType::SetScale, itemOf (value));
}

void PluginProcess::handleTrackSpeed (EventSender& s, int, int, float value, const int[6])
{
    // 0.4 gives 12.4, so row 12, { 3, 2, 4 }, and a latency value of (4 + 2) * 92.87982 = 557.28.
    // Both histories and the latency must come from the same row, or the delayed input would no
    // longer line up with the guessed pitch.
    int row = (int) (value * 31.0f);
    row = row < 0 ? 0 : row > kNumTrackSpeedRows - 1 ? kNumTrackSpeedRows - 1 : row;
    const auto& r = TrackSpeedTable[row];

    s.setTarget (kMain, kPitchGuess);
    s.sendInt (ProductEventType::SetHistoryLength, r.detectorHistory);
    s.setTarget (kVoices, kNoteRatio);
    s.sendInt (ProductEventType::SetHistoryLength, r.noteHistory);
    s.setTarget (kMain, kTrackLatencyValue);
    s.sendFloat (EngineEventType::SetValue, (float) (r.latencyBlocks + 2) * kTrackingBlockValue);
}

void PluginProcess::handleTrackChannel (EventSender& s, int, int, float value, const int[6])
{
    const int item = itemOf (value);
    // Only the first tracking filter's input changes, and the rest of the tracking path follows
    // it. Items other than 0 and 2 take the mix.
    const int source = item == 0 ? (int) kInputLeft : item == 2 ? (int) kInputRight : (int) kTrackMix;
    link (s, kMain, kTrackHighPass, 0, kMain, source);
}

void PluginProcess::setTimeSnapIndex (EventSender& s, int, int, float value, const int[6])
{
    int item = itemOf (value);
    // Limited before the store, so that readers of timeSnapIndex get a valid row of TimeSnapTable.
    // The relaxed store publishes the index alone and says nothing about whether the event has
    // been handled.
    item = item < 0 ? 0 : item > kNumTimeSnaps - 1 ? kNumTimeSnaps - 1 : item;
    timeSnapIndex.store (item, std::memory_order_relaxed);
    s.setTarget (kVoices, kSyncTimeQuantizer);
    s.sendFloat (ProductEventType::SetSnapLength, TimeSnapTable[item].lengthInBars);
}

void PluginProcess::handleLfoShape (EventSender& s, int, int, float value, const int route[6])
{
    const int shaper = route[1];
    const int output = route[2];
    const int hold = route[3];
    static constexpr int kWaves[5] = { 1, 0, 3, 2, 0 }; // Sine, Saw, Square, Triangle, Random
    const int item = itemOf (value);
    // Checked before kWaves is indexed. Item 4, Random, has no wave of its own and is made by
    // linking the output to the hold. Modulation targets read the output slot, so they need no new
    // link when the shape changes.
    if (item < 0 || item > 4)
        return;

    s.setTarget (kMain, shaper);
    s.sendInt (EngineEventType::SetLfoShape, kWaves[item]);
    link (s, kMain, output, 0, kMain, item == 4 ? hold : shaper);
}

void PluginProcess::handleLfoTempoSync (EventSender& s, int, int, float value, const int route[6])
{
    const int shaper = route[1];
    // route[2] is the phase at the synced rate and route[3] the one at the rate in Hz; the shaper
    // reads one of them.
    link (s, kMain, shaper, 0, kMain, itemOf (value) != 0 ? route[2] : route[3]);
}

void PluginProcess::handleLfoSyncRate (EventSender& s, int, int, float value, const int route[6])
{
    const auto& row = LfoSyncRateTable[lfoSyncRateRow (itemOf (value))];
    s.setTarget (kMain, route[1]);
    // The fraction goes out as two events to one module, both taken from the same table row.
    s.sendInt (EngineEventType::SetSyncNumerator, row.numerator);
    s.sendInt (EngineEventType::SetSyncDenominator, row.denominator);
}
