#include "engine/voice/mox_audiostream.h"
#include "engine/module/mox_module_delay.h"
#include "engine/module/mox_ug_filter.h"
#include "engine/module/mox_ug_meter.h"
#include "engine/module/mox_ug_phasor.h"
#include "engine/module/mox_ug_stereo.h"

#include <new>

namespace
{
template <typename T> Module* make() { return new (std::nothrow) T(); }
} // namespace

void registerUnitGenerators (AudioStream& e)
{
    e.registerModuleType (0, make<UGDbgDump>);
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
}
