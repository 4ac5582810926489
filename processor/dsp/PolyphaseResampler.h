#pragma once
// Rational-ratio polyphase FIR resampler from a host rate to 44100 Hz (mono).

namespace dsp
{
class PolyphaseResampler
{
public:
    static constexpr int kTargetRate = 44100;
    /** Largest kernel table in floats (512 KB); rates that would need more are approximated. */
    static constexpr int kMaxKernelFloats = 1 << 17;

    PolyphaseResampler() = default;
    ~PolyphaseResampler();
    PolyphaseResampler (const PolyphaseResampler&) = delete;
    PolyphaseResampler& operator= (const PolyphaseResampler&) = delete;

    /** Builds the tables for hostRate -> 44100 Hz and resets. Allocates: not for the audio thread.
        False (and no tables) for a rate of 0 or below or when memory runs out. */
    bool setRates (int hostRate);
    /** Clears the stream state; the next outputs wait for 2 x taps new input samples. */
    void reset() noexcept;

    void setInput (const float* samples, int count) noexcept
    {
        input = samples;
        inputLeft = count > 0 ? count : 0;
    }
    void setOutput (float* places, int count = 256) noexcept
    {
        output = places;
        outputLeft = count > 0 ? count : 0;
    }
    /** Runs until the output is full or the input is used up. */
    void process() noexcept;

    bool isReady() const noexcept { return kernel != nullptr && buffer != nullptr; }
    int getInputLeft() const noexcept { return inputLeft; }
    int getOutputLeft() const noexcept { return outputLeft; }
    int getTaps() const noexcept { return taps; }
    int getBlockLength() const noexcept { return blockLen; }
    int getDecimation() const noexcept { return M; }
    int getInterpolation() const noexcept { return L; }
    double getCutoff() const noexcept { return cutoff; }
    /** Sum of the two kernel rows used at phase p (0 .. L - 1): the gain for a constant input. */
    float rowPairSum (int p) const noexcept;

private:
    void freeTables() noexcept;
    bool designKernel();

    float* kernel = nullptr;
    float* buffer = nullptr;
    int M = 0, L = 0;
    double cutoff = 0.0;
    int taps = 0;
    int step = 1;
    int span = 1;
    int phaseAcc = 0;
    const float* input = nullptr;
    int inputLeft = 0;
    float* output = nullptr;
    int outputLeft = 0;
    int blockLen = 0;
    int bufPos = 0;
    int toRead = 0;
};
} // namespace dsp
