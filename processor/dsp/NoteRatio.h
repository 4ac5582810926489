/*
 * Keeps one transposition per pitch class, so process() needs just a table lookup when a new note
 * arrives.
 */
#pragma once
// Tracked note in, diatonic transposition in cents out (held between detections).

#include "engine/module/mox_module.h"
#include "processor/dsp/DiatonicScale.h"

class NoteRatio : public Module
{
public:
    NoteRatio();

    bool prepare() override;
    void process (int n) noexcept override;
    bool handleEvent (const EngineEvent& e, Chain&) override;

    float getHeld() const noexcept { return held; }
    // The second modulo brings negative classes into range: -1 gives 11.
    float getTableEntry (int pitchClass) const noexcept { return intervalTable[((pitchClass % 12) + 12) % 12]; }
    int getHistoryLength() const noexcept { return historyLength; }
    const dsp::DiatonicScale& getScale() const noexcept { return scale; }

private:
    void refresh() noexcept;
    static int nearestNote (float x) noexcept;

    float intervalTable[12] {};
    float lastNote = 0.0f;
    dsp::DiatonicScale scale;
    // Must match the table entry for lastNote, so refresh() updates it with the table.
    float held = 0.0f;
    int historyLength = 3;
    int inStride = 1;
    bool inputZero = true;
};
