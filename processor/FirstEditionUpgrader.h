#pragma once
// Rewrites programs of the first edition (three delays, one LFO) into the current parameters.

#include <juce_core/juce_core.h>

namespace FirstEdition
{
/** Level -60 to +6 dB (linear in v) onto -70 to +18 dB; not clamped. */
float convertGain (float v) noexcept;
/** 0.01 + 19.99 v^2 Hz onto the cubed 0.01 to 40 Hz curve. */
float convertLfoRate (float v) noexcept;
/** 100 + 1900 v^2 ms onto the squared 0 to 2000 ms curve. */
float convertDelayTime (float v) noexcept;
/** One of 19 note lengths onto SyncTime's 0 to 2 bars. */
float convertSyncRate (float v) noexcept;
float convertPitchMod (float v) noexcept;
float convertTimeMod (float v) noexcept;

/** Rewrites the program's "Parameters" child; false when it has none. Versions other
    than 1 are left unchanged. */
bool upgradeProgram (juce::XmlElement& program, int fromVersion);
} // namespace FirstEdition
