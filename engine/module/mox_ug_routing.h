#pragma once
/*  Routing, comparison and utility units. Each decides once per sub-block in prepare() whether its
    output is zero, static or a stream.
      UGCopy (5)             output = X
      UGStatic (10)          output = a value set by SetValue
      UGBuffer (6)           a host input written by the engine; optional silence detection
      UGBounds (26)          X clamped to [lower, upper]; NaN gives lower
      UGWrap (23)            X wrapped by a modulus; modulus 0 passes X through
      UGLinearCrossfade (15) (B - A) x clamp01 (P + offset) + A
      UGSelectIn (32)        A when S < 0.5, else B (or the operand when B is not connected)
      UGCompare (31)         1.0 when A op B holds, else 0.0
*/

#include "engine/module/mox_module.h"

class UGCopy final : public Module
{
public:
    UGCopy() { setIO (1, 1); }
    bool prepare() override;
    void process (int n) noexcept override;
    void tick() noexcept override;

private:
    int stride = 0;
};

class UGStatic final : public Module
{
public:
    UGStatic() { setIO (0, 1); }
    bool prepare() override;
    void process (int n) noexcept override;
    bool handleEvent (const EngineEvent& e, Chain&) override;

    float getValue() const noexcept { return value; }

private:
    float value = 0.0f;
};

class UGBuffer final : public Module
{
public:
    UGBuffer() { setIO (0, 1); }
    bool prepare() override;
    void process (int) noexcept override {}
    void tick() noexcept override {}
    bool handleEvent (const EngineEvent& e, Chain&) override;

private:
    bool silenceDetection = false;
};

class UGBounds final : public Module
{
public:
    UGBounds() { setIO (1, 1); }
    bool prepare() override;
    void process (int n) noexcept override;
    void tick() noexcept override;
    bool handleEvent (const EngineEvent& e, Chain&) override;

    /** lower for X <= lower or NaN, X below upper, else upper. */
    static float clamp (float x, float lower, float upper) noexcept
    {
        if (x <= lower || x != x)
            return lower;
        return x < upper ? x : upper;
    }

private:
    float upper = 1.0f;
    float lower = -1.0f;
    int stride = 0;
};

class UGWrap final : public Module
{
public:
    UGWrap() { setIO (1, 1); }
    bool prepare() override;
    void process (int n) noexcept override;
    void tick() noexcept override;
    bool handleEvent (const EngineEvent& e, Chain&) override;

    /** X - trunc (X / m) x m, moved into (0, m] when X x m is negative or NaN; m = 0 passes X. */
    static float wrap (float x, float m) noexcept;

private:
    float modulus = 1.0f;
    int stride = 0;
};

class UGLinearCrossfade final : public Module
{
public:
    UGLinearCrossfade() { setIO (3, 1); }
    bool prepare() override;
    void process (int n) noexcept override;
    bool handleEvent (const EngineEvent& e, Chain&) override;

private:
    float offset = 0.5f;
    int strides[3] {};
};

class UGSelectIn final : public Module
{
public:
    UGSelectIn() { setIO (3, 1); }
    bool prepare() override;
    void process (int n) noexcept override;
    bool handleEvent (const EngineEvent& e, Chain&) override;

private:
    float operand = 0.0f;
    bool useOperand = false;
    int strides[3] {};
};

class UGCompare final : public Module
{
public:
    UGCompare() { setIO (2, 1); }
    bool prepare() override;
    void process (int n) noexcept override { (this->*kernel) (n); }
    bool handleEvent (const EngineEvent& e, Chain&) override;

    /** The test of an operator; values other than 1 to 5 act as 0. */
    static bool test (int op, float a, float b) noexcept;

private:
    using Kernel = void (UGCompare::*) (int) noexcept;
    template <int Op, bool UseOperand> void staticKernel (int) noexcept;
    template <int Op, bool UseOperand> void streamKernel (int n) noexcept;
    template <int Op> static bool holds (float a, float b) noexcept;
    static const Kernel kernels[6][2][2];

    int op = 0;
    float operand = 0.0f;
    int strideA = 0, strideB = 0;
    Kernel kernel = nullptr;
};
