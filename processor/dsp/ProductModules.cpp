/*
 * Gives the engine one creation function for each product module type, keyed by its type id, so
 * that the engine can build these modules without knowing their classes.
 */
#include "processor/dsp/ProductModules.h"

#include "engine/voice/mox_audiostream.h"
#include "processor/dsp/BalanceModule.h"
#include "processor/dsp/NoteRatio.h"
#include "processor/dsp/PitchGuess.h"
#include "processor/dsp/ShiftModule.h"
#include "processor/dsp/StereoSatFilter.h"
#include "processor/dsp/SyncTimeQuantizer.h"

#include <new>

namespace
{
// T needs a default constructor and Module as a base. When memory for the object runs out the
// result is a null pointer instead of an exception.
template <typename T>
Module* makeModule()
{
    return new (std::nothrow) T();
}
} // namespace

void registerProductModules (AudioStream& engine)
{
    engine.registerModuleType (ProductModuleType::ShiftModule, makeModule<ShiftModule>);
    engine.registerModuleType (ProductModuleType::BalanceModule, makeModule<BalanceModule>);
    engine.registerModuleType (ProductModuleType::StereoSatFilter, makeModule<StereoSatFilter>);
    engine.registerModuleType (ProductModuleType::PitchGuess, makeModule<PitchGuess>);
    engine.registerModuleType (ProductModuleType::NoteRatio, makeModule<NoteRatio>);
    engine.registerModuleType (ProductModuleType::SyncTimeQuantizer, makeModule<SyncTimeQuantizer>);
}
