#pragma once
/*  Arithmetic units. prepare() looks at the input kinds once per sub-block, decides whether the
    output is zero, static or a stream and picks a kernel for exactly that case; the per-sample loops
    never test a kind. Block kernels add nothing; sample kernels (feedback runs) add 1e-8.
      UG2Add (11), UG2Subtract (13), UG2Multiply (7), UG2Divide (14): two inputs; SetValue sets an
        operand that stands in for an unconnected input.
      UG4Add (12): four inputs. UGMixer (21): sum of its non-silent inputs out of 32.
*/

#include "engine/module/mox_kernels.h"
#include "engine/module/mox_module.h"

/** Shared parts of the two-input units: strides, operand, kernel slots. */
template <typename Derived>
class UGTwoInput : public Module
{
public:
    bool handleEvent (const EngineEvent& e, Chain&) override
    {
        if (e.type != EngineEventType::SetValue)
            return false;
        operand = e.floatValue;
        return true;
    }
    void process (int n) noexcept override { (static_cast<Derived*> (this)->*block) (n); }
    void tick() noexcept override { (static_cast<Derived*> (this)->*sample)(); }

protected:
    using BlockKernel = void (Derived::*) (int) noexcept;
    using SampleKernel = void (Derived::*)() noexcept;

    UGTwoInput() { setIO (2, 1); }

    bool connected (int i) const noexcept { return inputs[i].sourceChainId != 0; }
    void takeStrides() noexcept
    {
        strideA = mox::strideOf (inputs[0]);
        strideB = mox::strideOf (inputs[1]);
    }
    /** Marks the output and picks the kernels for it; a zero output gets the zero kernels. */
    void choose (bool zero, bool isStatic, bool live, BlockKernel staticBlock, BlockKernel streamBlock,
                 SampleKernel sampleKernel) noexcept
    {
        auto& o = outputs[0];
        mox::markOutput (o, zero, isStatic, live);
        block = o.zero ? &UGTwoInput::zeroBlock : o.isStatic ? staticBlock : streamBlock;
        sample = o.zero ? &UGTwoInput::zeroSample : sampleKernel;
    }
    void zeroBlock (int) noexcept { ++out[0]; }
    void zeroSample() noexcept { *out[0]++ = 0.0f; }

    float operand = 0.0f;
    int strideA = 0, strideB = 0;
    BlockKernel block = nullptr;
    SampleKernel sample = nullptr;
};

class UG2Add final : public UGTwoInput<UG2Add>
{
public:
    bool prepare() override;

private:
    friend class UGTwoInput<UG2Add>;
    void staticBoth (int) noexcept;
    void streamBoth (int n) noexcept;
    void sampleBoth() noexcept;
    void staticOperand (int) noexcept;
    void streamOperand (int n) noexcept;
    void sampleOperand() noexcept;
};

class UG2Subtract final : public UGTwoInput<UG2Subtract>
{
public:
    bool prepare() override;

private:
    friend class UGTwoInput<UG2Subtract>;
    void staticBoth (int) noexcept;
    void streamBoth (int n) noexcept;
    void sampleBoth() noexcept;
    void staticOperandA (int) noexcept;
    void streamOperandA (int n) noexcept;
    void sampleOperandA() noexcept;
    void staticOperandB (int) noexcept;
    void streamOperandB (int n) noexcept;
    void sampleOperandB() noexcept;
};

class UG2Multiply final : public UGTwoInput<UG2Multiply>
{
public:
    bool prepare() override;

private:
    friend class UGTwoInput<UG2Multiply>;
    void staticBoth (int) noexcept;
    void streamBoth (int n) noexcept;
    void sampleBoth() noexcept;
    void staticOperand (int) noexcept;
    void streamOperand (int n) noexcept;
    void sampleOperand() noexcept;
};

class UG2Divide final : public UGTwoInput<UG2Divide>
{
public:
    bool prepare() override;

private:
    friend class UGTwoInput<UG2Divide>;
    void staticBoth (int) noexcept;
    void streamBoth (int n) noexcept;
    void sampleBoth() noexcept;
    void staticOperandA (int) noexcept;
    void streamOperandA (int n) noexcept;
    void sampleOperandA() noexcept;
    void staticOperandB (int) noexcept;
    void streamOperandB (int n) noexcept;
    void sampleOperandB() noexcept;
};

class UG4Add final : public Module
{
public:
    UG4Add() { setIO (4, 1); }
    bool prepare() override;
    void process (int n) noexcept override;
    void tick() noexcept override;

private:
    int strides[4] {};
};

class UGMixer final : public Module
{
public:
    static constexpr int kInputs = 32;

    UGMixer() { setIO (kInputs, 1); }
    bool prepare() override;
    void process (int n) noexcept override;
    /** Inside a feedback run: one sample through the live read cursors, so fed-back inputs follow. */
    void tick() noexcept override;

private:
    struct Gathered { const float* position; int stride; int input; };
    Gathered gathered[kInputs] {};
    int count = 0;
};
