#pragma once
// Wires an engine, a parameter model and the product processor as the core does: set-up,
// channel layout, program initialised to defaults, blocks rendered through the engine.

#include "core/ParameterDelivery.h"
#include "core/ParameterManager.h"
#include "processor/ParameterTable.h"
#include "processor/PluginProcess.h"

#include <cmath>
#include <memory>
#include <vector>

class EffectHarness
{
public:
    EffectHarness (float rate = 44100.0f, int inputs = 2, int outputs = 2, int blockSize = 512)
        : sampleRate (rate), numInputs (inputs), numOutputs (outputs), block (blockSize)
    {
        ok = engine.create();
        engine->setTempo (120.0f);
        process.initialise (&engine, nullptr, nullptr, nullptr, &params, nullptr, nullptr, nullptr, nullptr);
        ok = ok && process.declareParameters (params);
        delivery = std::make_unique<ParameterDelivery> (process, params, &modified);
        params.setChangeNotifier (delivery.get());
        // As in the plug-in: the graph is built before the host gives the sample rate, so the
        // modules size their lines for their configured maxima when the rate arrives.
        ok = ok && process.buildGraph (rate);
        initialiseProgram();

        // prepareToPlay: the sample rate, channel links, then a reset of every module at the first block
        engine->setSampleRate (rate);
        process.channelsChanged (inputs, outputs);
        for (int r = 0; r < 2; ++r)
        {
            engine->setInputRouteActive (r, r < inputs);
            engine->setOutputRouteActive (r, r < outputs);
        }

        for (auto* v : { &inL, &inR, &outL, &outR })
            v->assign ((size_t) block, 0.0f);
    }

    /** Every parameter to its default, meta parameters last. */
    void initialiseProgram()
    {
        for (int pass = 0; pass < 2; ++pass)
            for (int i = 0; i < params.getNumExposed(); ++i)
                if (params.isMeta (i) == (pass == 1))
                    params.setNormalised (0, i, params.getDefaultValue (i));
    }

    void set (int index, float normalised, int offset = 0) { params.setNormalised (offset, index, normalised); }
    void setItem (int index, int item, int count) { set (index, ((float) item + 0.5f) / (float) count); }
    /** A linear parameter set to a plain process value. */
    void setPlain (int index, float min, float max, float plain) { set (index, (plain - min) / (max - min)); }
    void setTempo (float bpm) { engine->setTempo (bpm); }

    /** Renders n samples of input (right may be null: silence) into the outputs, in host blocks. */
    void render (const float* left, const float* right, float* outLeft, float* outRight, int n)
    {
        for (int done = 0; done < n; done += block)
        {
            const int len = std::min (block, n - done);
            for (int i = 0; i < len; ++i)
            {
                inL[(size_t) i] = left != nullptr ? left[done + i] : 0.0f;
                inR[(size_t) i] = right != nullptr ? right[done + i] : 0.0f;
            }
            const float* ins[2] = { inL.data(), inR.data() };
            float* outs[2] = { outL.data(), outR.data() };
            engine->process (ins, outs, len, false);
            ppq += (double) len / sampleRate * engine->getTransport().tempo / 60.0;
            engine->setPpqPosition (ppq);
            for (int i = 0; i < len; ++i)
            {
                if (outLeft != nullptr)
                    outLeft[done + i] = outL[(size_t) i];
                if (outRight != nullptr)
                    outRight[done + i] = numOutputs > 1 ? outR[(size_t) i] : 0.0f;
            }
        }
    }

    struct Stereo
    {
        std::vector<float> left, right;
    };

    Stereo run (const std::vector<float>& left, const std::vector<float>* right = nullptr)
    {
        Stereo s;
        s.left.assign (left.size(), 0.0f);
        s.right.assign (left.size(), 0.0f);
        render (left.data(), right != nullptr ? right->data() : left.data(), s.left.data(), s.right.data(),
                (int) left.size());
        return s;
    }

    AudioStreamHandle engine;
    PluginProcess process;
    ParameterManager params;
    AtomicModifiedFlag modified;
    std::unique_ptr<ParameterDelivery> delivery;
    float sampleRate;
    int numInputs, numOutputs, block;
    double ppq = 0.0;
    bool ok = false;

private:
    std::vector<float> inL, inR, outL, outR;
};

//==============================================================================
// Signal helpers.

inline std::vector<float> sine (float hz, float rate, int n, float amp = 0.5f, int start = 0, int len = -1)
{
    std::vector<float> s ((size_t) n, 0.0f);
    const int end = len < 0 ? n : std::min (n, start + len);
    for (int i = start; i < end; ++i)
        s[(size_t) i] = amp * (float) std::sin (2.0 * M_PI * hz * (double) (i - start) / rate);
    return s;
}

inline double rms (const std::vector<float>& s, int start, int len)
{
    double acc = 0.0;
    const int end = std::min ((int) s.size(), start + len);
    for (int i = start; i < end; ++i)
        acc += (double) s[(size_t) i] * s[(size_t) i];
    return end > start ? std::sqrt (acc / (end - start)) : 0.0;
}

inline double db (double x) { return 20.0 * std::log10 (std::max (x, 1e-12)); }

/** Hann-windowed magnitude at one frequency. */
inline double toneLevel (const std::vector<float>& s, int start, int len, double hz, double rate)
{
    double re = 0.0, im = 0.0, wsum = 0.0;
    for (int i = 0; i < len; ++i)
    {
        const double w = 0.5 - 0.5 * std::cos (2.0 * M_PI * i / (len - 1));
        const double ph = 2.0 * M_PI * hz * i / rate;
        re += w * s[(size_t) (start + i)] * std::cos (ph);
        im += w * s[(size_t) (start + i)] * std::sin (ph);
        wsum += w;
    }
    return 2.0 * std::sqrt (re * re + im * im) / wsum;
}

/** The strongest frequency between lo and hi: coarse scan, then a fine one around the peak. */
inline double peakFrequency (const std::vector<float>& s, int start, int len, double rate, double lo, double hi)
{
    double best = lo, bestLevel = -1.0;
    for (double f = lo; f <= hi; f += 2.0)
    {
        const double l = toneLevel (s, start, len, f, rate);
        if (l > bestLevel)
        {
            bestLevel = l;
            best = f;
        }
    }
    const double centre = best;
    for (double f = centre - 2.0; f <= centre + 2.0; f += 0.05)
    {
        const double l = toneLevel (s, start, len, f, rate);
        if (l > bestLevel)
        {
            bestLevel = l;
            best = f;
        }
    }
    return best;
}

inline double cents (double f, double ref) { return 1200.0 * std::log2 (f / ref); }

/** First sample whose magnitude exceeds the threshold, from start; -1 when none. */
inline int onset (const std::vector<float>& s, float threshold, int start = 0)
{
    for (int i = start; i < (int) s.size(); ++i)
        if (std::abs (s[(size_t) i]) > threshold)
            return i;
    return -1;
}
