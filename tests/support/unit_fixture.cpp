/*
 * Runs one engine module alone and records what it puts out. The constructor wires a probe source
 * to the inputs that want one and a recording sink to the outputs, then activates the stream.
 * Events wait in a list, timed in samples since the first run; run() splits its span into host
 * blocks, posts the events due in a block, then processes it. The sink's storage is enlarged
 * before the blocks start, so allocations counted around processing are not the recorder's own.
 * Time carries on from one run() to the next, and the recordings grow with it.
 */
#include "tests/support/unit_fixture.h"

#include "tests/support/alloc_counter.h"

#include <algorithm>
#include <cstring>
#include <random>
#include <sstream>

namespace unittest
{
/** Outputs zero, a static value or a sequence, as its drive says; switched by kProbeSetDrive. */
class ProbeSource final : public Module
{
public:
    ProbeSource() { setIO (0, 1); }

    // The constructor calls this before it activates the stream, so that kind and live are set by
    // the time the output is marked from them.
    void setSpec (const InputSpec& s)
    {
        kind = s.kind;
        value = s.value;
        samples = s.samples;
        live = s.live;
    }

    bool prepare() override
    {
        auto& o = outputs[0];
        switch (kind)
        {
            case Drive::Static: o.markStatic(); break;
            case Drive::Stream: o.markStream(); break;
            default: o.markZero(); break;
        }
        if (live)
            o.markLive();
        return true;
    }

    void process (int n) noexcept override
    {
        auto& o = outputs[0];
        if (kind == Drive::Stream)
        {
            const long size = (long) samples.size();
            // The sequence repeats, indexed by the running position: with 1024 samples, position
            // 1000 and i = 30 the index is 1030 % 1024 = 6. An empty sequence plays as zeros.
            for (int i = 0; i < n; ++i)
                o.write (size > 0 ? samples[(size_t) ((position + i) % size)] : 0.0f);
        }
        else if (kind == Drive::Static)
            o.write (value);
        else
            o.skip();
        // Advances in zero and static drive too, so a source switched to a stream at sample 300
        // starts with element 300 of its sequence, not element 0.
        position += n;
    }

    bool handleEvent (const EngineEvent& e, Chain&) override
    {
        if (e.type != kProbeSetDrive)
            return false;
        // The event carries only the kind and the value; a switch to Stream plays the samples that
        // setSpec() stored.
        kind = (Drive) e.intValue;
        value = e.floatValue;
        return true;
    }

    Drive kind = Drive::Zero;
    float value = 0.0f;
    std::vector<float> samples;
    bool live = false;
    long position = 0;
};

/** Records every sample and the flags of each sub-block of its inputs. Always active. */
class ProbeSink final : public Module
{
public:
    explicit ProbeSink (int numInputs)
        : data ((size_t) numInputs), records ((size_t) numInputs), strides ((size_t) numInputs, 0)
    {
        setIO (numInputs, 0);
        alwaysActive = true;
    }

    // The total counts from the first run, not from this one. Resizing keeps what was recorded,
    // and growing here spares process() from allocating while allocations are counted.
    void reserve (int total)
    {
        for (auto& d : data)
            d.resize ((size_t) total, 0.0f);
        for (auto& r : records)
            r.reserve ((size_t) total + 64);
    }

    bool prepare() override
    {
        // A static input is read with stride 0, so its one value is recorded for the whole
        // sub-block; other inputs advance a sample at a time.
        for (int j = 0; j < numInputs; ++j)
            strides[(size_t) j] = inputs[j].isStatic ? 0 : 1;
        return true;
    }

    void process (int n) noexcept override
    {
        for (int j = 0; j < numInputs; ++j)
        {
            const auto& i = inputs[j];
            auto& r = records[(size_t) j];
            // Once the reserved room is used up, further records are dropped, because growing the
            // vector here would allocate inside process().
            if (r.size() < r.capacity())
                r.push_back ({ position, n, i.zero, i.isStatic, i.live });

            auto& d = data[(size_t) j];
            // Taken by reference, so the steps below move the input's own read pointer and not a
            // copy.
            const float*& p = in[(size_t) j];
            for (int k = 0; k < n && position + k < (int) d.size(); ++k)
            {
                d[(size_t) (position + k)] = *p;
                p += strides[(size_t) j];
            }
        }
        position += n;
    }

    std::vector<std::vector<float>> data;
    std::vector<std::vector<SubBlockRecord>> records;
    std::vector<int> strides;
    int position = 0;
};

//==============================================================================
InputSpec randomStream (std::uint32_t seed, float scale, bool live)
{
    std::mt19937 rng (seed * 7919u + 13u);
    std::uniform_real_distribution<float> dist (-scale, scale);
    std::vector<float> s (1024);
    for (auto& x : s)
        x = dist (rng);
    return { Drive::Stream, 0.0f, std::move (s), live };
}

// Each sample is computed from its index, so rounding errors do not add up. ProbeSource repeats
// the ramp: start 0, step 0.5 and n = 4 give 0, 0.5, 1, 1.5, then 0 again.
InputSpec ramp (float start, float step, int n, bool live)
{
    std::vector<float> s ((size_t) n);
    for (int i = 0; i < n; ++i)
        s[(size_t) i] = start + step * (float) i;
    return { Drive::Stream, 0.0f, std::move (s), live };
}

//==============================================================================
UnitFixture::UnitFixture (int typeId, std::vector<InputSpec> inputs, float sampleRate, int chainId)
    : stream (std::make_unique<AudioStream>()), chain (chainId)
{
    auto& e = *stream;
    e.setSampleRate (sampleRate);
    e.registerModuleType (kProbeSourceType, [] { return new ProbeSource(); });

    // Without the unit nothing else is built; run() checks unitModule for null, and the readers
    // check sink.
    if (e.createModule (typeId, chain, kUnitId) != kUnitId)
        return;
    unitModule = e.getModule (chain, kUnitId);

    // The sink's input count is known only once the unit exists, so its type is registered here,
    // with the count captured by value.
    const int numOuts = unitModule->getNumOutputs();
    e.registerModuleType (kProbeSinkType, [numOuts] { return new ProbeSink (numOuts); });
    e.createModule (kProbeSinkType, chain, kSinkId);
    sink = static_cast<ProbeSink*> (e.getModule (chain, kSinkId));
    for (int j = 0; j < numOuts; ++j)
        e.connect (chain, kUnitId, j, chain, kSinkId, j);

    // Specs beyond the unit's inputs are ignored, and an Unconnected one gets no source module at
    // all, so driveAt() has nothing to address there.
    for (int i = 0; i < (int) inputs.size() && i < unitModule->getNumInputs(); ++i)
    {
        if (inputs[(size_t) i].kind == Drive::Unconnected)
            continue;
        e.createModule (kProbeSourceType, chain, sourceId (i));
        static_cast<ProbeSource*> (e.getModule (chain, sourceId (i)))->setSpec (inputs[(size_t) i]);
        e.connect (chain, sourceId (i), 0, chain, kUnitId, i);
    }

    e.setActive (true);
}

UnitFixture::~UnitFixture() = default;

void UnitFixture::event (TimedEvent ev)
{
    if (ev.chainId < 0)
        ev.chainId = chain;
    if (ev.moduleId < 0)
        ev.moduleId = kUnitId;
    pending.push_back (ev);
}

// Goes straight into pending, since event() would replace a negative chain id with the fixture's
// chain.
void UnitFixture::cutAt (int time)
{
    TimedEvent ev;
    ev.time = time;
    ev.type = 0;
    ev.chainId = kChainNone;
    ev.moduleId = 0;
    pending.push_back (ev);
}

void UnitFixture::driveAt (int time, int input, Drive kind, float value)
{
    TimedEvent ev;
    ev.time = time;
    ev.type = kProbeSetDrive;
    ev.floatValue = value;
    ev.intValue = (int) kind;
    ev.moduleId = sourceId (input);
    event (ev);
}

void UnitFixture::disconnectAt (int time, int input)
{
    TimedEvent ev;
    ev.time = time;
    ev.type = EngineEventType::Connect;
    ev.intValue = input; // carried in destInput below
    event (ev);
}

// The samples are indexed by time since the first run: after 256 samples have run, a new vector is
// read from element 256. The route is set up only on the first call.
void UnitFixture::setHostInput (std::vector<float> samples)
{
    hostInput = std::move (samples);
    if (! hostInputRouted)
    {
        stream->setupInputRoutes();
        stream->setInputRoute (0, kUnitId);
        stream->setInputRouteActive (0, true);
        hostInputRouted = true;
    }
}

void UnitFixture::postDue (int start, int length)
{
    // A stable sort keeps events of the same time in the order they were queued.
    std::stable_sort (pending.begin(), pending.end(),
                      [] (const TimedEvent& a, const TimedEvent& b) { return a.time < b.time; });

    std::vector<EngineEvent> due;
    auto it = pending.begin();
    for (; it != pending.end() && it->time < start + length; ++it)
    {
        EngineEvent e;
        // Times become offsets into the block: for start 256 and length 64, an event at 300 gets
        // 44, one queued late for 100 gets 0, and one at 320 waits for the next block.
        e.time = std::max (0, it->time - start);
        e.type = it->type;
        e.chainId = it->chainId;
        e.moduleId = it->moduleId;
        e.floatValue = it->floatValue;
        e.intValue = it->intValue;
        if (it->type == EngineEventType::Connect)
        {
            e.sourceChainId = 0;
            e.destInput = it->intValue;
        }
        due.push_back (e);
    }
    pending.erase (pending.begin(), it);
    if (! due.empty())
        stream->postEvents (due.data(), (int) due.size());
}

void UnitFixture::run (int numSamples, const std::vector<int>& hostBlocks)
{
    if (unitModule == nullptr || numSamples <= 0)
        return;
    sink->reserve (done + numSamples);
    // Missing host input is filled with silence before the loop, so the pointers handed to
    // process() stay inside the vector.
    if (hostInputRouted && (int) hostInput.size() < done + numSamples)
        hostInput.resize ((size_t) (done + numSamples), 0.0f);

    size_t next = 0;
    for (int s = 0; s < numSamples;)
    {
        int len = hostBlocks.empty() ? numSamples : hostBlocks[next++ % hostBlocks.size()];
        // At least 1, so the loop moves on, and at most what remains: 100 samples with lengths 64
        // and 0 run as 64, 1 and 35.
        len = std::clamp (len, 1, numSamples - s);
        postDue (done + s, len);

        const float* ins[AudioStream::kNumRoutes] = { hostInputRouted ? hostInput.data() + done + s : nullptr, nullptr };
        {
            // The scope covers process() alone; the sorting and vectors of postDue() are not
            // counted.
            AllocationScope scope;
            stream->process (ins, nullptr, len, false);
            allocationCount += scope.count();
        }
        s += len;
    }
    done += numSamples;
}

void UnitFixture::runRandom (int numSamples, std::uint32_t seed, int maxLength)
{
    std::mt19937 rng (seed);
    std::uniform_int_distribution<int> dist (1, std::max (1, maxLength));
    // One length per sample is enough, as a block takes at least one, so run() does not start the
    // list over.
    std::vector<int> blocks ((size_t) numSamples);
    for (auto& b : blocks)
        b = dist (rng);
    run (numSamples, blocks);
}

const std::vector<float>& UnitFixture::output (int j) const
{
    static const std::vector<float> none;
    if (sink == nullptr || j < 0 || j >= (int) sink->data.size())
        return none;
    return sink->data[(size_t) j];
}

const std::vector<SubBlockRecord>& UnitFixture::subBlocks (int j) const
{
    static const std::vector<SubBlockRecord> none;
    if (sink == nullptr || j < 0 || j >= (int) sink->records.size())
        return none;
    return sink->records[(size_t) j];
}

// Finds the record whose half-open range holds i: start 64 and length 32 cover 64 to 95. A sample
// with no record gives a default one.
SubBlockRecord UnitFixture::flagsAt (int i, int j) const
{
    for (const auto& r : subBlocks (j))
        if (i >= r.start && i < r.start + r.length)
            return r;
    return {};
}

bool sameBits (const std::vector<float>& a, const std::vector<float>& b, std::string* firstDifference)
{
    if (a.size() != b.size())
    {
        if (firstDifference != nullptr)
            *firstDifference = "sizes " + std::to_string (a.size()) + " and " + std::to_string (b.size());
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i)
    {
        // Comparing bits tells 0.0 from -0.0 and accepts NaNs with equal bits, both unlike ==.
        if (std::memcmp (&a[i], &b[i], sizeof (float)) != 0)
        {
            if (firstDifference != nullptr)
            {
                std::ostringstream s;
                // Nine significant digits are enough to print two different finite floats
                // differently.
                s.precision (9);
                s << "sample " << i << ": " << a[i] << " vs " << b[i];
                *firstDifference = s.str();
            }
            return false;
        }
    }
    return true;
}
} // namespace unittest
