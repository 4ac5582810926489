#pragma once
// The input table of one module: sources, bindings and per-sub-block flags.

#include <cstddef>
#include <vector>

class AudioStream;
class Chain;
class Module;
struct ModuleOutput;

struct ModuleInput
{
    enum class Binding : unsigned char { Silence, Normal, Feedback };

    // the fields read every sub-block first: two entries share a cache line
    const float** cursor = nullptr; // the module's read cursor for this input
    ModuleOutput* source = nullptr;  // the source module's output, found on resolve
    Binding binding = Binding::Silence;
    bool zero = true;
    bool isStatic = true;
    bool live = false;
    int sourceChainId = 0;          // 0: not connected
    int sourceModuleId = 0;
    int sourceOutput = 0;

    /** A live stream: one value per sample. */
    bool isStream() const noexcept { return ! isStatic; }
};

class InputManager
{
public:
    /** Allocates zeroed entries; not for the audio thread. */
    bool init (AudioStream* engine, int count);

    int size() const noexcept { return count; }
    ModuleInput& operator[] (int i) noexcept { return entries[(size_t) i]; }
    const ModuleInput& operator[] (int i) const noexcept { return entries[(size_t) i]; }

    /** Chooses each input's source and binding when marked. */
    void bind (bool inFeedbackRun, int orderIndex, int chainId) noexcept;
    /** bind(), then runs every binding for the next sub-block. */
    void resolve (bool inFeedbackRun, int orderIndex, int chainId) noexcept;

    bool needsResolve = true;

private:
    std::vector<ModuleInput> entries;
    int count = 0;
    AudioStream* engine = nullptr;
};
