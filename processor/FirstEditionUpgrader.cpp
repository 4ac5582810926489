/*
 * Turns the parameter attributes of a version 1 program into the current ones, inside the same XML
 * element. upgradeProgram finds that element, reads old values through ParameterWriter, maps them
 * with a convert function where range or curve differ, and writes them under the current names.
 * Values on both sides are normalised, so a convert function applies the old curve and then the
 * inverse of the new one. Old attributes stay beside the new ones; DryVolume alone is overwritten
 * in place.
 */
#include "processor/FirstEditionUpgrader.h"

#include "core/PresetXml.h"
#include "core/ProcessBase.h"
#include "processor/ValueTexts.h"

#include <cmath>

namespace FirstEdition
{
namespace
{
float clampUnit (float v) noexcept { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

/** int(v x n) truncated, within 0 to n - 1; NaN gives 0. Limited before the conversion to
    int, so a file's 1e30 or -inf picks the last or first item. */
int itemOf (float v, int n) noexcept
{
    const float x = v * (float) n;
    // The comparison is negated so that NaN, which fails it, also returns here and does not reach
    // the conversion to int, which would be undefined.
    if (! (x >= 0.0f))
        return 0;
    if (x >= (float) (n - 1))
        return n - 1;
    return (int) x;
}

struct ParameterWriter
{
    juce::XmlElement& e;

    float get (const juce::String& name) const
    {
        // The locale-free reader of the program formats: non-finite numbers read as 0.
        const double v = PresetXml::parseNumber (e.getStringAttribute (name));
        // Limited while still a double: narrowing a value beyond float's range is undefined.
        return (float) juce::jlimit (-1.0e30, 1.0e30, v);
    }
    // Written as "%.9g" would, whatever the locale.
    void set (const juce::String& name, float v) { e.setAttribute (name, ProcessBase::formatG9 ((double) v)); }
    bool has (const juce::String& name) const
    {
        for (int i = 0; i < e.getNumAttributes(); ++i)
            if (e.getAttributeName (i).equalsIgnoreCase (name))
                return true;
        return false;
    }
};
} // namespace

float convertGain (float v) noexcept { return (v * 66.0f - 60.0f + 70.0f) * 0.011363637f; }

float convertLfoRate (float v) noexcept
{
    // The cube root undoes the new curve: v = 1 is 20 Hz, 19.99 / 39.99 = 0.49987, which gives
    // about 0.794.
    return std::pow ((v * v * 19.99f + 0.01f - 0.01f) * 0.025006251f, 0.33333334f);
}

float convertDelayTime (float v) noexcept { return std::pow ((v * v * 1900.0f + 100.0f) * 0.0005f, 0.5f); }

float convertSyncRate (float v) noexcept
{
    const auto& row = LfoSyncRateTable[itemOf (v, 19)];
    return (float) row.numerator / (float) row.denominator * 0.5f;
}

float convertPitchMod (float v) noexcept { return (v * v * v * 12.0f * 100.0f + 1201.0f) * 0.00041649313f; }

float convertTimeMod (float v) noexcept { return (v * v * v * 10.0f + 101.0f) * 0.0049751243f; }

bool upgradeProgram (juce::XmlElement& program, int fromVersion)
{
    juce::XmlElement* parameters = nullptr;
    for (auto* child : program.getChildIterator())
        if (child->getTagName().equalsIgnoreCase ("Parameters"))
        {
            parameters = child;
            break;
        }
    if (parameters == nullptr)
        return false;
    // Other versions count as success untouched. Converting twice would shift DryVolume again, as
    // it is read and written under one name.
    if (fromVersion != 1)
        return true;

    ParameterWriter p { *parameters };
    p.set ("InputVolume", convertGain (p.get ("InputGain")));
    p.set ("OutputVolume", convertGain (p.get ("MasterVolume")));
    p.set ("DryVolume", convertGain (p.get ("DryVolume")));
    p.set ("LFO1TempoSync", p.get ("LFOTempoSync"));
    p.set ("LFO1SyncRate", p.get ("LFOSyncRate"));
    p.set ("LFO1Rate", convertLfoRate (p.get ("LFORate")));
    p.set ("TrackKey", p.get ("DiatonicKey"));
    // Eight old scales against ten new ones: dividing by 9 keeps the item number, so 1.0 is item 7
    // and becomes 0.778.
    if (p.has ("DiatonicScale"))
        p.set ("TrackScale", (float) itemOf (p.get ("DiatonicScale"), 8) * 0.11111111f);
    p.set ("TrackChannel", p.get ("TrackInput"));

    bool synced[3];
    bool anySynced = false;
    for (int d = 0; d < 3; ++d)
    {
        // A delay is synced from 0.5 up. TempoSync is one switch for all voices, so a single
        // synced delay turns it on for all.
        synced[d] = itemOf (p.get ("Delay" + juce::String (d + 1) + "TempoSync"), 2) > 0;
        anySynced = anySynced || synced[d];
    }
    if (anySynced)
    {
        p.set ("TimeSnap", 0.0f);
        p.set ("TempoSync", 1.0f);
    }
    else
    {
        p.set ("TempoSync", 0.0f);
    }

    for (int d = 0; d < 3; ++d)
    {
        const juce::String in = "Delay" + juce::String (d + 1);
        const juce::String v (d + 1);
        const float volume = p.get (in + "Volume");
        // convertGain maps a volume of 0 to -60 dB, not to silence, so On has to switch such a
        // voice off.
        p.set ("On" + v, volume != 0.0f ? 1.0f : 0.0f);
        p.set ("ShiftMode" + v, p.get (in + "Mode"));
        p.set ("Feedback" + v, p.get (in + "Feedback"));
        p.set ("WetVolume" + v, convertGain (volume));
        p.set ("Pan" + v, p.get (in + "Pan"));
        if (synced[d])
            p.set ("SyncTime" + v, convertSyncRate (p.get (in + "SyncRate")));
        else
            p.set ("DelayTime" + v, convertDelayTime (p.get (in + "Time")));

        const float pitchMod = p.get (in + "PitchMod");
        if (pitchMod > 0.0f)
        {
            // 0.25 selects item 1 of the five sources, LFO 1, which took over the old LFO's
            // settings above.
            p.set ("TuneModSrc" + v, 0.25f);
            p.set ("TuneMod" + v, convertPitchMod (pitchMod));
        }
        const float timeMod = p.get (in + "TimeMod");
        if (timeMod > 0.0f)
        {
            p.set ("TimeModSrc" + v, 0.25f);
            p.set ("TimeMod" + v, convertTimeMod (timeMod));
        }

        const int semitones = itemOf (p.get (in + "Transpose"), 25) - 12;
        const float detune = p.get (in + "Detune") * 100.0f - 50.0f;
        // Transpose 0.8 is item 20, or +8 semitones; with Detune 0.5 that makes (800 + 1201) /
        // 2401 = 0.833. The clamp is needed at the ends, where 12 semitones and 50 cents add up to
        // more than the range.
        p.set ("Tune" + v, clampUnit (((float) (semitones * 100) + detune + 1201.0f) * 0.00041649313f));
        const int degrees = itemOf (p.get (in + "Interval"), 15) - 7;
        p.set ("DiatonicTune" + v, clampUnit (((float) (degrees * 100) + detune + 700.0f) * 0.00071377587f));
    }

    // Fixed normalised values for every upgraded program: about 67.4 ms, 10.9 ms and 40.5 % as
    // displayed.
    p.set ("GrainSize", 0.637499809f);
    p.set ("GrainRange", 0.100000001f);
    p.set ("GrainShape", 0.404999942f);
    return true;
}
} // namespace FirstEdition
