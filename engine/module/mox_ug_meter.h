#pragma once
/*  Units at the edge of a graph that only observe their input.
      UGLevelMeter (33): follows the peak of |x| (decay 0.9999 per sample) and latches a clip
                         flag when |x| > 1. Always active. query() returns its LevelRecord, which
                         the editor reads on the message thread.
      UGDbgDump    (0):  records a signal, a block-boundary marker or the voice usage as 16-bit
                         samples into memory on the audio thread; the WAV file "dbgdump<id>.wav" is
                         written outside the audio thread, by writeFile() or on destruction.
*/

#include "engine/module/mox_module.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

/** Peak and clip of a level meter, shared with readers on other threads without a lock. */
struct LevelRecord
{
    std::atomic<float> peak { 0.0f };
    std::atomic<bool> clip { false };

    /** Any thread: the clip flag, cleared in the same step so no clip is lost between read and clear. */
    bool takeClip() noexcept { return clip.exchange (false, std::memory_order_acq_rel); }
    float getPeak() const noexcept { return peak.load (std::memory_order_relaxed); }
};

class UGLevelMeter final : public Module
{
public:
    UGLevelMeter()
    {
        setIO (1, 0);
        alwaysActive = true;
    }

    bool prepare() override;
    void process (int n) noexcept override;
    void reset() override;
    /** The reading drops to silence at once (the clip flag stays). For when the audio has
        stopped and no block will let the peak decay; never while a block runs. */
    void silence() noexcept;
    /** The LevelRecord; valid as long as the unit exists. */
    const void* query() override { return &record; }

    LevelRecord& getRecord() noexcept { return record; }

private:
    LevelRecord record;
    float peak = 0.0f;
    int stride = 0;
};

class UGDbgDump final : public Module
{
public:
    enum Mode { Signal = 0, HostBlockMarker = 1, SubBlockMarker = 2, VoiceUsage = 3 };
    /** Samples kept in memory; later samples are dropped. About 47 s at 44.1 kHz. */
    static constexpr int kMaxSamples = 1 << 21;

    UGDbgDump();
    /** Writes the file if anything was recorded. */
    ~UGDbgDump() override;

    bool prepare() override;
    void process (int n) noexcept override;
    bool beginBlock() override;
    bool handleEvent (const EngineEvent& e, Chain&) override;

    /** Writes "dbgdump<module id>.wav" in the current directory (or to path when given) from the
        samples recorded so far. File I/O: never call it on the audio thread, nor while the
        engine processes. False when the file cannot be written. */
    bool writeFile (const std::string& path = {}) const;

    int getSamplesWritten() const noexcept { return samplesWritten; }
    const int16_t* getSamples() const noexcept { return samples.data(); }

    /** x x 32767 x gain, truncated and saturated to 16 bits; NaN gives 0. */
    static int16_t toSample (float x, float gain) noexcept;

private:
    std::vector<int16_t> samples;
    int samplesWritten = 0;
    float gain = 1.0f;
    int mode = Signal;
    bool marker = true;
    int stride = 0;
};
