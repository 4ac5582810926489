// Renders a graph of about a hundred modules across the main, voice and output chains in
// 512-sample blocks and prints the CPU time per second of audio.

#include "engine/module/mox_unittypes.h"
#include "engine/mox_eventqueue.h"
#include "engine/voice/mox_audiostream.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

namespace
{
// Builds a fixed graph with the engine's own calls, then times a loop that posts one event and
// renders one block per pass. buildGraph creates and links the modules, sets the routes, activates
// the engine and then sends the starting values as events; main prepares the input before the
// clock starts. Voice modules are created and linked once through kChainAllVoices, while chains 5
// to 9 address single voices where a value or a mixer input differs. The module count and the
// checksum serve the printout alone.
constexpr float kRate = 44100.0f;
constexpr int kBlock = 512;

// Posts one event in an open and close of its own. EventSender::send takes the integer before the
// float, the reverse of this helper's order, so a float setting leaves intValue at 0 and an
// integer setting passes 0.0f as value.
void send (AudioStream& e, int chain, int module, int type, float value, int intValue = 0)
{
    EventSender s;
    s.open (e);
    s.setTarget (chain, module);
    s.send (type, intValue, value);
    s.close();
}

/** Roughly the effect's shape: host inputs, four LFOs, five delay voices with filter and pan, mixers and meters. */
int buildGraph (AudioStream& e)
{
    e.setSampleRate (kRate);
    e.createVoiceManager();
    e.createVoiceChains();
    // Chains 5 to 9 are the five voices; the other four name chain 5 as their order source.
    for (int c = 6; c <= 9; ++c)
        e.addOrderSource (c, 5);

    // Counts module instances, not calls: one creation in kChainAllVoices stands for five. With
    // every creation succeeding this gives 24 in main, 11 * 5 = 55 in the voices and 8 in output,
    // 87 in all. A failure is printed and the build goes on, so the figure then belongs to a
    // smaller graph.
    int count = 0;
    auto make = [&] (int type, int chain, int id) {
        if (e.createModule (type, chain, id) >= 0)
            count += chain == kChainAllVoices ? 5 : 1;
        else
            std::printf ("could not create type %d as %d in chain %d\n", type, id, chain);
    };
    auto link = [&] (int sc, int sm, int so, int dc, int dm, int di) {
        if (! e.connect (sc, sm, so, dc, dm, di))
            std::printf ("could not connect %d:%d -> %d:%d\n", sc, sm, dc, dm);
    };

    // main chain: host inputs, a mono sum, four LFOs (rate, phasor, shape, depth, smoothing)
    make (UnitType::UGBuffer, kChainMain, 1);
    make (UnitType::UGBuffer, kChainMain, 2);
    make (UnitType::UG2Add, kChainMain, 3);
    link (kChainMain, 1, 0, kChainMain, 3, 0);
    link (kChainMain, 2, 0, kChainMain, 3, 1);
    // Only input 0 is linked; the other factor arrives as a SetValue event at the end, here 0.5,
    // which halves the sum of the two inputs. The LFO depths, voice levels and output gains work
    // the same way.
    make (UnitType::UG2Multiply, kChainMain, 4);
    link (kChainMain, 3, 0, kChainMain, 4, 0);
    for (int l = 0; l < 4; ++l)
    {
        // Five ids per LFO: bases 10, 15, 20 and 25, so the smoothed outputs are modules 14, 19,
        // 24 and 29. The voice links below rely on this spacing.
        const int base = 10 + 5 * l;
        make (UnitType::UGStatic, kChainMain, base);
        make (UnitType::UGPhasorHz, kChainMain, base + 1);
        make (UnitType::UGLFO, kChainMain, base + 2);
        make (UnitType::UG2Multiply, kChainMain, base + 3);
        make (UnitType::UGSmoother, kChainMain, base + 4);
        link (kChainMain, base, 0, kChainMain, base + 1, 0);
        link (kChainMain, base + 1, 0, kChainMain, base + 2, 0);
        link (kChainMain, base + 2, 0, kChainMain, base + 3, 0);
        link (kChainMain, base + 3, 0, kChainMain, base + 4, 0);
    }

    // voices: delay time + LFO, echo line with feedback, four-pole filter, gain, pan
    e.addPrivateBuffer (49);
    e.addPrivateBuffer (50);
    make (UnitType::UGStatic, kChainAllVoices, 40); // delay time (ms)
    make (UnitType::UG2Add, kChainAllVoices, 41); // + LFO 1
    make (UnitType::UGStatic, kChainAllVoices, 42); // feedback
    make (UnitType::EchoModule, kChainAllVoices, 43);
    make (UnitType::UGStatic, kChainAllVoices, 44); // cutoff pitch
    make (UnitType::UG2Add, kChainAllVoices, 45); // + LFO 2
    make (UnitType::UGDLFilter, kChainAllVoices, 46);
    make (UnitType::UG2Multiply, kChainAllVoices, 47); // level
    make (UnitType::UGPan, kChainAllVoices, 48);
    // These two ids match the addPrivateBuffer calls above. The output mixers read both modules
    // from each of the five voice chains, so one voice's result must not overwrite another's.
    make (UnitType::UGCopy, kChainAllVoices, 49); // left, private
    make (UnitType::UGCopy, kChainAllVoices, 50); // right, private
    link (kChainAllVoices, 40, 0, kChainAllVoices, 41, 0);
    // Module 14 is the smoothed output of the first LFO; one main chain source feeds all five
    // voices.
    link (kChainMain, 14, 0, kChainAllVoices, 41, 1);
    link (kChainMain, 4, 0, kChainAllVoices, 43, 0);
    link (kChainAllVoices, 41, 0, kChainAllVoices, 43, 1);
    link (kChainAllVoices, 42, 0, kChainAllVoices, 43, 2);
    link (kChainAllVoices, 44, 0, kChainAllVoices, 45, 0);
    link (kChainMain, 19, 0, kChainAllVoices, 45, 1);
    link (kChainAllVoices, 43, 0, kChainAllVoices, 46, 0);
    link (kChainAllVoices, 45, 0, kChainAllVoices, 46, 1);
    link (kChainAllVoices, 46, 0, kChainAllVoices, 47, 0);
    link (kChainAllVoices, 47, 0, kChainAllVoices, 48, 0);
    link (kChainAllVoices, 48, 0, kChainAllVoices, 49, 0);
    link (kChainAllVoices, 48, 1, kChainAllVoices, 50, 0);
    const int maxDelay[2] = { 0, 2000 };
    // The longest base delay sent below is 120 + 170 * 4 = 800 ms, well within the 2000 given
    // here.
    e.configureModule (kChainAllVoices, 43, maxDelay);

    // output chain: dry plus five voices per side, output gain, meters
    make (UnitType::UGMixer, kChainOutput, 1);
    make (UnitType::UGMixer, kChainOutput, 2);
    link (kChainMain, 1, 0, kChainOutput, 1, 0);
    link (kChainMain, 2, 0, kChainOutput, 2, 0);
    for (int v = 0; v < 5; ++v)
    {
        // Mixer input 0 holds the dry signal, so voice v takes input 1 + v. The chain is named
        // singly because each voice needs an input of its own.
        link (5 + v, 49, 0, kChainOutput, 1, 1 + v);
        link (5 + v, 50, 0, kChainOutput, 2, 1 + v);
    }
    make (UnitType::UG2Multiply, kChainOutput, 3);
    make (UnitType::UG2Multiply, kChainOutput, 4);
    link (kChainOutput, 1, 0, kChainOutput, 3, 0);
    link (kChainOutput, 2, 0, kChainOutput, 4, 0);
    for (int m = 0; m < 4; ++m)
        make (UnitType::UGLevelMeter, kChainOutput, 9 + m);
    // Meters 9 and 10 read the host inputs, 11 and 12 the output after its gain.
    link (kChainMain, 1, 0, kChainOutput, 9, 0);
    link (kChainMain, 2, 0, kChainOutput, 10, 0);
    link (kChainOutput, 3, 0, kChainOutput, 11, 0);
    link (kChainOutput, 4, 0, kChainOutput, 12, 0);

    e.setupInputRoutes();
    e.setupOutputRoutes();
    for (int r = 0; r < 2; ++r)
    {
        // Input routes 0 and 1 lead to the main chain's buffers 1 and 2; output routes 0 and 1
        // take the output chain's gains 3 and 4.
        e.setInputRoute (r, 1 + r);
        e.setInputRouteActive (r, true);
        e.setOutputRoute (r, 3 + r);
        e.setOutputRouteActive (r, true);
    }
    e.setActive (true);

    send (e, kChainMain, 4, EngineEventType::SetValue, 0.5f);
    for (int l = 0; l < 4; ++l)
    {
        const int base = 10 + 5 * l;
        // The rates come to 0.3, 1.0, 1.7 and 2.4 Hz, and each LFO gets a different shape, 0 to 3.
        send (e, kChainMain, base, EngineEventType::SetValue, 0.3f + 0.7f * (float) l);
        send (e, kChainMain, base + 2, EngineEventType::SetLfoShape, 0.0f, l);
        send (e, kChainMain, base + 3, EngineEventType::SetValue, 2.0f);
        send (e, kChainMain, base + 4, EngineEventType::SetSmoothing, 0.01f);
    }
    for (int v = 0; v < 5; ++v)
    {
        const int c = 5 + v;
        // Each voice gets its own delay, cutoff and pan: delays run from 120 to 800 ms, pans from
        // -0.8 to 0.8 in steps of 0.4.
        send (e, c, 40, EngineEventType::SetValue, 120.0f + 170.0f * (float) v);
        send (e, c, 42, EngineEventType::SetValue, 0.4f);
        send (e, c, 44, EngineEventType::SetValue, 0.2f - 0.05f * (float) v);
        send (e, c, 47, EngineEventType::SetValue, 0.7f);
        send (e, c, 48, EngineEventType::SetValue, -0.8f + 0.4f * (float) v);
        // Switches the voice's chain on; the event is addressed to module 0, an id that no module
        // created here uses.
        send (e, c, 0, EngineEventType::SetChainOn, 0.0f, 1);
    }
    for (int o = 3; o <= 4; ++o)
        send (e, kChainOutput, o, EngineEventType::SetValue, 0.8f);
    return count;
}
} // namespace

int main()
{
    AudioStream engine;
    const int modules = buildGraph (engine);

    // sixteen blocks of input (noise left, a sine right), prepared before timing
    constexpr int kInputBlocks = 16;
    std::vector<float> inL (kBlock * kInputBlocks), inR (kBlock * kInputBlocks), left (kBlock), right (kBlock);
    unsigned noise = 1;
    for (size_t i = 0; i < inL.size(); ++i)
    {
        // The unsigned product wraps modulo 2^32, and the fixed seed gives every run the same
        // noise. Read as a signed int and scaled by about 2^-31, it stays within 0.25 of zero.
        noise = noise * 69069u + 1u;
        inL[i] = 0.25f * (float) (int) noise * 4.656613e-10f;
        inR[i] = 0.5f * std::sin (0.0627f * (float) i);
    }
    float* outs[2] = { left.data(), right.data() };

    const double seconds = 60.0;
    // The cast drops the partial block at the end: 2646000 / 512 = 5167.97 gives 5167 blocks.
    const int blocks = (int) (seconds * kRate / kBlock);

    EventSender sender; // one automation event per block, as a host would send
    const auto start = std::chrono::steady_clock::now();
    double checksum = 0.0;
    for (int b = 0; b < blocks; ++b)
    {
        sender.open (engine);
        // Module 47 in chain 7 is the third voice's level, so these events replace the 0.7 set in
        // buildGraph.
        sender.setTarget (7, 47);
        // The event's time moves on one sample per block, from 0 to 511 and round again, so it
        // falls at every position in a block. The value cycles through seven steps, 0.50 to 0.56,
        // so successive events always differ.
        sender.setTime (b % kBlock);
        sender.sendFloat (EngineEventType::SetValue, 0.5f + 0.01f * (float) (b % 7));
        sender.close();
        // The sixteen prepared blocks repeat: block 16 reads from sample 0 again, which keeps both
        // pointers within the 8192 samples per side.
        const size_t at = (size_t) (b % kInputBlocks) * kBlock;
        const float* ins[2] = { inL.data() + at, inR.data() + at };
        engine.process (ins, outs, kBlock, false);
        // Takes one left sample per block, at a position that moves along with the block number,
        // so the rendered output is used at little cost within the timed loop.
        checksum += left[(size_t) (b % kBlock)];
    }
    const double cpu = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();

    std::printf ("graph: %d modules (main, 5 voice chains, output), %d-sample blocks at %.0f Hz\n", modules, kBlock, kRate);
    std::printf ("rendered %.1f s of audio in %.3f s: %.5f CPU seconds per second of audio (%.2f%% of one core)\n",
                 seconds, cpu, cpu / seconds, 100.0 * cpu / seconds);
    std::printf ("engine CPU meter: %.3f%%   (checksum %g)\n", engine.getCpuLoad(), checksum);
    return 0;
}
