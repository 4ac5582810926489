/*
 * Gives an AudioStream one factory for each unit type id, which lets a graph be built from numbers
 * instead of classes. A constant table pairs every id with an instantiation of one allocation
 * template, a compile-time check holds that table against the UnitType enum, and
 * registerUnitGenerators() walks it to pass the pairs on.
 */
#include "engine/voice/mox_audiostream.h"
#include "engine/module/mox_module_delay.h"
#include "engine/module/mox_ug_arith.h"
#include "engine/module/mox_ug_control.h"
#include "engine/module/mox_ug_filter.h"
#include "engine/module/mox_ug_meter.h"
#include "engine/module/mox_ug_phasor.h"
#include "engine/module/mox_ug_routing.h"
#include "engine/module/mox_ug_stereo.h"
#include "engine/module/mox_ug_envelope.h"
#include "engine/module/mox_ug_superosc.h"
#include "engine/module/mox_unittypes.h"

#include <new>

namespace
{
// Yields nullptr when memory runs out, where plain new would throw, so a caller has to test the
// result. T needs a default constructor, and the object is released with delete.
template <typename T> Module* make() { return new (std::nothrow) T(); }

// A plain function pointer keeps the entry a literal type, which the constexpr table requires.
struct Registration
{
    int type;
    Module* (*factory)();
};

// In type-id order, every id once.
constexpr Registration kUnits[] = {
    { UnitType::UGDbgDump, make<UGDbgDump> },
    { UnitType::UGInertiaV, make<UGInertiaV> },
    { UnitType::UGADSR, make<UGADSR> },
    { UnitType::UGFadeIn, make<UGFadeIn> },
    { UnitType::UGFadeOut, make<UGFadeOut> },
    { UnitType::UGCopy, make<UGCopy> },
    { UnitType::UGBuffer, make<UGBuffer> },
    { UnitType::UG2Multiply, make<UG2Multiply> },
    { UnitType::UGSmoother, make<UGSmoother> },
    { UnitType::UGNoise, make<UGNoise> },
    { UnitType::UGStatic, make<UGStatic> },
    { UnitType::UG2Add, make<UG2Add> },
    { UnitType::UG4Add, make<UG4Add> },
    { UnitType::UG2Subtract, make<UG2Subtract> },
    { UnitType::UG2Divide, make<UG2Divide> },
    { UnitType::UGLinearCrossfade, make<UGLinearCrossfade> },
    { UnitType::UGPhasorHz, make<UGPhasorHz> },
    { UnitType::UGPhasorTuned, make<UGPhasorTuned> },
    { UnitType::UGPhasorTempo, make<UGPhasorTempo> },
    { UnitType::UGDelay, make<UGDelay> },
    { UnitType::EchoModule, make<EchoModule> },
    { UnitType::UGMixer, make<UGMixer> },
    { UnitType::UGPan, make<UGPan> },
    { UnitType::UGWrap, make<UGWrap> },
    { UnitType::UGDLFilter, make<UGDLFilter> },
    { UnitType::UGSampleAndHold, make<UGSampleAndHold> },
    { UnitType::UGBounds, make<UGBounds> },
    { UnitType::UGLFO, make<UGLFO> },
    { UnitType::UGWidenStereo, make<UGWidenStereo> },
    { UnitType::UGState, make<UGState> },
    { UnitType::UGChainState, make<UGChainState> },
    { UnitType::UGCompare, make<UGCompare> },
    { UnitType::UGSelectIn, make<UGSelectIn> },
    { UnitType::UGLevelMeter, make<UGLevelMeter> },
    { UnitType::UGGenFilter, make<UGGenFilter> },
    { UnitType::UGSuperOsc, make<UGSuperOsc> },
};

// The size is compared first so that the loop cannot index past the table. Requiring id i at
// position i then rules out gaps and duplicates together. Adding an id 36 without a row makes the
// sizes 36 and 37, and the build stops. Only ids are checked: a row naming the wrong class in
// make<> still compiles.
constexpr bool registersEveryTypeOnce()
{
    if (sizeof (kUnits) / sizeof (kUnits[0]) != UnitType::kNumUnitTypes)
        return false;
    for (int i = 0; i < UnitType::kNumUnitTypes; ++i)
        if (kUnits[i].type != i)
            return false;
    return true;
}
static_assert (registersEveryTypeOnce(), "the registry and UnitType are out of step");
} // namespace

void registerUnitGenerators (AudioStream& e)
{
    for (const auto& unit : kUnits)
        e.registerModuleType (unit.type, unit.factory);
}
