#pragma once
/*  Drives one unit generator inside a real engine. The unit lives in the main chain (or another
    chain); each input is left unconnected or fed by a probe source that outputs zero, a static
    value or a stream; a probe sink, always active, records every output sample (a static output is
    repeated over its sub-block, a zero output reads as 0) and the output flags of every sub-block.

    The run is split into host blocks of chosen lengths (one block, random lengths, one sample at a
    time); events are given at absolute sample times and posted into the host block they fall in,
    so they also cut sub-blocks there.

        UnitFixture f (kUG2Add, { randomStream (1), constant (0.5f) });
        f.event (setFloat (100, EngineEventType::SetValue, 2.0f));
        f.runRandom (512, 7);
        f.output()[i]; f.subBlocks()[k].isStatic; f.allocations();
*/

#include "engine/mox_engineevent.h"
#include "engine/module/mox_module.h"
#include "engine/voice/mox_audiostream.h"

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace unittest
{
/** Test-only module types (above every product id). */
constexpr int kProbeSourceType = 60101;
constexpr int kProbeSinkType = 60102;
/** Private event of the probe source: intValue = Drive, floatValue = static value. */
constexpr int kProbeSetDrive = 60110;

enum class Drive
{
    Unconnected, // no source: the engine binds silence
    Zero,        // a connected source whose output is flagged zero
    Static,      // a connected source with a static value
    Stream       // a connected source writing a sequence
};

struct InputSpec
{
    Drive kind = Drive::Unconnected;
    float value = 0.0f;          // Static
    std::vector<float> samples;  // Stream: played from the start, repeated when shorter than the run
    bool live = false;           // the source's live flag
};

inline InputSpec unconnected() { return {}; }
inline InputSpec zeroInput (bool live = false) { return { Drive::Zero, 0.0f, {}, live }; }
inline InputSpec constant (float v, bool live = false) { return { Drive::Static, v, {}, live }; }
inline InputSpec stream (std::vector<float> samples, bool live = true) { return { Drive::Stream, 0.0f, std::move (samples), live }; }
inline InputSpec stream (std::initializer_list<float> samples, bool live = true) { return stream (std::vector<float> (samples), live); }
/** A deterministic pseudo-random stream in [-scale, scale] of 1024 samples. */
InputSpec randomStream (std::uint32_t seed = 1, float scale = 1.0f, bool live = true);
/** 0, step, 2 step, ... for n samples. */
InputSpec ramp (float start, float step, int n = 1024, bool live = true);

/** An event at an absolute sample time of the run, sent to the unit (or to another module). */
struct TimedEvent
{
    int time = 0;
    int type = 0;
    float floatValue = 0.0f;
    int intValue = 0;
    int chainId = -1;  // -1: the unit's chain
    int moduleId = -1; // -1: the unit
};

inline TimedEvent setFloat (int time, int type, float v) { return { time, type, v, 0 }; }
inline TimedEvent setInt (int time, int type, int v) { return { time, type, 0.0f, v }; }

class ProbeSource;
class ProbeSink;

/** What the sink saw for one output in one sub-block. */
struct SubBlockRecord
{
    int start = 0;
    int length = 0;
    bool zero = false;
    bool isStatic = false;
    bool live = false;
};

class UnitFixture
{
public:
    static constexpr int kUnitId = 1;
    static constexpr int kSinkId = 200;
    static int sourceId (int input) { return 100 + input; }

    /** Creates the engine at the given rate, the unit and its sources; the engine is active.
        The chain is the main chain (3) or the output chain (4). */
    UnitFixture (int typeId, std::vector<InputSpec> inputs = {}, float sampleRate = 44100.0f, int chainId = kChainMain);
    ~UnitFixture();

    AudioStream& engine() noexcept { return *stream; }
    Module* unit() const noexcept { return unitModule; }
    template <typename T> T* unitAs() const noexcept { return dynamic_cast<T*> (unitModule); }
    bool created() const noexcept { return unitModule != nullptr; }

    /** Queues an event at an absolute time of the run (times at or after the samples already run). */
    void event (TimedEvent e);
    void events (std::initializer_list<TimedEvent> list) { for (const auto& e : list) event (e); }
    /** Forces a sub-block cut at an absolute time (a no-op event). */
    void cutAt (int time);
    /** Switches input i's source to another drive from an absolute time (the input must have a source). */
    void driveAt (int time, int input, Drive kind, float value = 0.0f);
    /** Disconnects input i from an absolute time. */
    void disconnectAt (int time, int input);
    /** Feeds host input route 0 into the unit (a UGBuffer) with these samples. */
    void setHostInput (std::vector<float> samples);

    /** Runs numSamples more samples as host blocks of the given lengths (repeated as needed). */
    void run (int numSamples, const std::vector<int>& hostBlocks);
    void runOneBlock (int numSamples) { run (numSamples, { numSamples }); }
    void runPerSample (int numSamples) { run (numSamples, { 1 }); }
    /** Host blocks of random lengths 1 to maxLength. */
    void runRandom (int numSamples, std::uint32_t seed, int maxLength = 300);

    /** Every sample of output j run so far. */
    const std::vector<float>& output (int j = 0) const;
    const std::vector<SubBlockRecord>& subBlocks (int j = 0) const;
    /** The flags of the sub-block that held sample i of output j. */
    SubBlockRecord flagsAt (int i, int j = 0) const;
    int samplesRun() const noexcept { return done; }
    /** Heap allocations made on this thread inside process() calls so far. */
    std::size_t allocations() const noexcept { return allocationCount; }

private:
    void postDue (int start, int length);

    std::unique_ptr<AudioStream> stream;
    Module* unitModule = nullptr;
    ProbeSink* sink = nullptr;
    int chain = kChainMain;
    std::vector<TimedEvent> pending;
    std::vector<float> hostInput;
    bool hostInputRouted = false;
    int done = 0;
    std::size_t allocationCount = 0;
};

/** True when both runs hold the same bits (NaNs of the same pattern count as equal). */
bool sameBits (const std::vector<float>& a, const std::vector<float>& b, std::string* firstDifference = nullptr);
} // namespace unittest
