/*
 * Runs a left and a right filter core as one stereo module, either alone or in a batch with others
 * of its kind. Alone, process() reads the input cursors and writes straight to the outputs. In a
 * batch, holdInputs() first copies the inputs, processGroup() filters those copies into results,
 * and deliverOutputs() then copies results out and moves the cursors. Both paths rely on the
 * strides that prepare() stores.
 */
#include "processor/dsp/StereoSatFilter.h"

#include "engine/voice/mox_audiostream.h"
#include "processor/dsp/ModuleIO.h"

#include <cstring>

StereoSatFilter::StereoSatFilter()
{
    setIO (4, 2);
    wantsSampleRate = true;
    groupKind = kGroupKind;
}

void StereoSatFilter::processGroup (Module* const* group, int count, int n) noexcept
{
    constexpr int most = 16;
    // Works in slices so the pointer tables can have a fixed size on the stack: 40 modules run as
    // 16, 16 and 8.
    for (int first = 0; first < count; first += most)
    {
        const int c = count - first < most ? count - first : most;
        SaturatingSvf* filters[2 * most];
        const float* const* ins[most];
        const float* heldIns[most][4];
        const int* strides[most];
        float* outs[2 * most];
        for (int i = 0; i < c; ++i)
        {
            auto* f = static_cast<StereoSatFilter*> (group[first + i]);
            filters[2 * i] = &f->left;
            filters[2 * i + 1] = &f->right;
            heldIns[i][0] = f->held[0];
            heldIns[i][1] = f->held[1];
            heldIns[i][2] = f->held[2];
            heldIns[i][3] = f->held[3];
            ins[i] = heldIns[i];
            strides[i] = f->stride;
            outs[2 * i] = f->results[0];
            outs[2 * i + 1] = f->results[1];
        }
        SaturatingSvf::runGroup (filters, ins, strides, outs, c, n);
    }
}

void StereoSatFilter::holdInputs (int n) noexcept
{
    // A stride of 0 means one constant value, so a single float is copied. n must not exceed
    // mox::kBlockSize, the length of a held row.
    for (int i = 0; i < 4; ++i)
        std::memcpy (held[i], in[i], sizeof (float) * (size_t) (stride[i] == 0 ? 1 : n));
}

void StereoSatFilter::deliverOutputs (int n) noexcept
{
    std::memcpy (out[0], results[0], sizeof (float) * (size_t) n);
    std::memcpy (out[1], results[1], sizeof (float) * (size_t) n);
    advance (n);
}

void StereoSatFilter::advance (int n) noexcept
{
    for (int i = 0; i < 4; ++i)
        in[i] += stride[i] * n;
    out[0] += n;
    out[1] += n;
}

bool StereoSatFilter::prepare()
{
    for (int i = 0; i < 4; ++i)
        stride[i] = dsp::strideOf (inputs[i]);
    const Tuner* t = engine != nullptr ? engine->getTuner() : nullptr;
    left.setTuner (t);
    right.setTuner (t);
    const bool live = dsp::anyLive (inputs);
    for (int j = 0; j < 2; ++j)
    {
        outputs[j].markStream();
        if (live)
            outputs[j].markLive();
    }
    return true;
}

void StereoSatFilter::process (int n) noexcept
{
    SaturatingSvf::runStereo (left, right, in.data(), stride, out[0], out[1], n);
    advance (n);
}

void StereoSatFilter::setSampleRate (float rate)
{
    // Written as a negation so that NaN is turned away along with zero and negative rates.
    if (! (rate > 0.0f))
        return;
    left.setSampleRate (rate);
    right.setSampleRate (rate);
}

bool StereoSatFilter::handleEvent (const EngineEvent& e, Chain&)
{
    if (e.type != EngineEventType::SetFilterType)
        return false;
    // Both cores must get the same type, because runStereo() takes the selected output from the
    // left one for both channels.
    left.setType (e.intValue);
    right.setType (e.intValue);
    return true;
}

void StereoSatFilter::reset()
{
    left.reset();
    right.reset();
}
