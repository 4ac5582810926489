#pragma once
// The output table of one module: pooled 256-float buffers, write cursors and signal flags.

#include <cstddef>
#include <vector>

class AudioStream;
struct PooledBuffer;

/** One output: a pooled buffer, the owner's write cursor and the flags for this sub-block. */
struct ModuleOutput
{
    float** cursor = nullptr;      // the module's write cursor for this output
    float* buffer = nullptr;       // 256 floats from the engine's pool
    PooledBuffer* record = nullptr; // the pool record this output holds
    bool zero = true;              // silent for this sub-block (implies static)
    bool isStatic = true;          // one value at the start of the buffer
    bool live = false;             // carries a changing or fed-back signal
    float lastValue = 0.0f;        // last sample written (feedback reads)

    void markZero() noexcept { zero = true; isStatic = true; live = false; }
    void markStatic() noexcept { zero = false; isStatic = true; live = false; }
    void markStream() noexcept { zero = false; isStatic = false; }
    void markLive() noexcept { live = true; }
    void clearFlags() noexcept { zero = isStatic = live = false; }
    void rewind() noexcept { if (cursor != nullptr) *cursor = buffer; }
    void skip() noexcept { ++*cursor; }
    void write (float v) noexcept { *(*cursor)++ = v; }
};

class OutputManager
{
public:
    OutputManager() = default;
    ~OutputManager();
    OutputManager (const OutputManager&) = delete;
    OutputManager& operator= (const OutputManager&) = delete;

    /** Takes one pooled buffer per output, keyed by (module id, output index); all outputs zero and static. */
    bool init (int moduleId, int count, AudioStream* engine);
    /** Gives every buffer back to the pool. */
    void release() noexcept;

    int size() const noexcept { return count; }
    ModuleOutput& operator[] (int i) noexcept { return entries[(size_t) i]; }
    const ModuleOutput& operator[] (int i) const noexcept { return entries[(size_t) i]; }

    /** Zeroes every buffer and last value. */
    void clearAll() noexcept;
    /** Puts every write cursor at the start of its buffer and clears the flags. */
    void beginSubBlock() noexcept
    {
        for (int i = 0; i < count; ++i)
        {
            auto& o = entries[(size_t) i];
            o.rewind();
            o.clearFlags();
        }
    }
    /** Advances every write cursor by one value (a module that did not run). */
    void skipAll() noexcept;

private:
    std::vector<ModuleOutput> entries;
    int count = 0;
    int moduleId = 0;
    AudioStream* engine = nullptr;
};
