#include "engine/voice/mox_audiostream.h"

void registerUnitGenerators (AudioStream&)
{
}
