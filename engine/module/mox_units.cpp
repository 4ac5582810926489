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

#include <new>

namespace
{
template <typename T> Module* make() { return new (std::nothrow) T(); }
} // namespace

void registerUnitGenerators (AudioStream& e)
{
    e.registerModuleType (0, make<UGDbgDump>);
    e.registerModuleType (2, make<UGADSR>);
    e.registerModuleType (3, make<UGFadeIn>);
    e.registerModuleType (4, make<UGFadeOut>);
    e.registerModuleType (1, make<UGInertiaV>);
    e.registerModuleType (5, make<UGCopy>);
    e.registerModuleType (6, make<UGBuffer>);
    e.registerModuleType (7, make<UG2Multiply>);
    e.registerModuleType (8, make<UGSmoother>);
    e.registerModuleType (9, make<UGNoise>);
    e.registerModuleType (10, make<UGStatic>);
    e.registerModuleType (11, make<UG2Add>);
    e.registerModuleType (12, make<UG4Add>);
    e.registerModuleType (13, make<UG2Subtract>);
    e.registerModuleType (14, make<UG2Divide>);
    e.registerModuleType (15, make<UGLinearCrossfade>);
    e.registerModuleType (21, make<UGMixer>);
    e.registerModuleType (23, make<UGWrap>);
    e.registerModuleType (25, make<UGSampleAndHold>);
    e.registerModuleType (26, make<UGBounds>);
    e.registerModuleType (29, make<UGState>);
    e.registerModuleType (30, make<UGChainState>);
    e.registerModuleType (31, make<UGCompare>);
    e.registerModuleType (32, make<UGSelectIn>);
    e.registerModuleType (16, make<UGPhasorHz>);
    e.registerModuleType (17, make<UGPhasorTuned>);
    e.registerModuleType (18, make<UGPhasorTempo>);
    e.registerModuleType (19, make<UGDelay>);
    e.registerModuleType (20, make<EchoModule>);
    e.registerModuleType (22, make<UGPan>);
    e.registerModuleType (24, make<UGDLFilter>);
    e.registerModuleType (27, make<UGLFO>);
    e.registerModuleType (28, make<UGWidenStereo>);
    e.registerModuleType (33, make<UGLevelMeter>);
    e.registerModuleType (34, make<UGGenFilter>);
    e.registerModuleType (35, make<UGSuperOsc>);
}
