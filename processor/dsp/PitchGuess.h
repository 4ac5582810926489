#pragma once
// Engine module that tracks the pitch of its input and outputs MIDI note numbers.

#include "engine/module/mox_module.h"
#include "processor/dsp/PolyphaseResampler.h"
#include "rulp/pitch/rulp_PitchDetector.h"

#include <atomic>

class PitchGuess : public Module
{
public:
    PitchGuess();

    bool prepare() override;
    void process (int n) noexcept override;
    void setSampleRate (float rate) override;
    bool handleEvent (const EngineEvent& e, Chain&) override;
    /** Points at the latest detection's note (0 when it found none): a std::atomic<float>,
        written on the audio thread and read by the editor's pitch display. */
    const void* query() override { return &currentNote; }
    void reset() override;

    float getLastNote() const noexcept { return lastNote; }
    float getCurrentNote() const noexcept { return currentNote.load (std::memory_order_relaxed); }
    bool isResampling() const noexcept { return resampling; }
    const PitchDetector& getDetector() const noexcept { return detector; }

private:
    void detectBlock() noexcept;

    PitchDetector detector;
    float block[PitchDetector::kBlockSize] {};
    bool resampling = false;
    int blockFill = 0;
    float lastNote = 0.0f;
    std::atomic<float> currentNote { 0.0f };
    static_assert (std::atomic<float>::is_always_lock_free, "the audio thread writes the note without a lock");
    dsp::PolyphaseResampler resampler;
    int inStride = 1;
};
