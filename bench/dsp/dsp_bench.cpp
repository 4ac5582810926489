// CPU seconds per second of audio for one pitch-shifter voice and for the pitch detector.

#include "engine/module/mox_module.h"
#include "engine/voice/mox_audiostream.h"
#include "processor/dsp/PitchGuess.h"
#include "processor/dsp/ProductModules.h"
#include "processor/dsp/ShiftModule.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

namespace
{
class SineSource final : public Module
{
public:
    SineSource() { setIO (0, 1); }
    bool prepare() override { outputs[0].markStream(); return true; }
    void process (int n) noexcept override
    {
        for (int i = 0; i < n; ++i)
        {
            outputs[0].write (0.5f * std::sin (phase));
            phase += 0.0627f;
            if (phase > 6.2831853f) phase -= 6.2831853f;
        }
    }
    float phase = 0.0f;
};

class Sink final : public Module
{
public:
    Sink() { setIO (2, 0); alwaysActive = true; }
    bool prepare() override { return true; }
    void process (int n) noexcept override
    {
        if (! inputs[0].isStatic) in[0] += n;
        if (! inputs[1].isStatic) in[1] += n;
    }
};

double secondsPerSecond (float rate, bool shifter)
{
    AudioStream e;
    e.registerModuleType (62001, [] { return new SineSource(); });
    e.registerModuleType (62002, [] { return new Sink(); });
    registerProductModules (e);
    e.setupInputRoutes();
    e.setupOutputRoutes();
    e.createModule (62001, kChainMain, 1);
    const int type = shifter ? ProductModuleType::ShiftModule : ProductModuleType::PitchGuess;
    e.createModule (type, kChainMain, 2);
    const int args[2] = { 0, 4210 };
    e.configureModule (kChainMain, 2, args);
    e.setSampleRate (rate);
    e.connect (kChainMain, 1, 0, kChainMain, 2, 0);
    e.createModule (62002, kChainMain, 3);
    e.connect (kChainMain, 2, 0, kChainMain, 3, 0);
    if (shifter)
    {
        e.connect (kChainMain, 1, 0, kChainMain, 2, 1);
        e.connect (kChainMain, 2, 1, kChainMain, 3, 1);
        EngineEvent ev;
        ev.chainId = kChainMain;
        ev.moduleId = 2;
        ev.type = ProductEventType::SetShiftMode;
        ev.intValue = 1;
        e.dispatchEvent (ev);
    }
    e.setActive (true);

    const int seconds = 10;
    const int block = 256;
    const int blocks = (int) (rate * seconds) / block;
    const auto t0 = std::chrono::steady_clock::now();
    for (int b = 0; b < blocks; ++b)
        e.process (nullptr, nullptr, block, false);
    const double dt = std::chrono::duration<double> (std::chrono::steady_clock::now() - t0).count();
    return dt / ((double) blocks * block / rate);
}
} // namespace

int main()
{
    for (float rate : { 44100.0f, 96000.0f })
    {
        std::printf ("shift module, one voice, %.0f Hz: %.5f CPU s per s\n", rate, secondsPerSecond (rate, true));
        std::printf ("pitch guess (detector%s), %.0f Hz: %.5f CPU s per s\n",
                     rate == 44100.0f ? "" : " with resampler", rate, secondsPerSecond (rate, false));
    }
    return 0;
}
