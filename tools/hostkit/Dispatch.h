// The effect's dispatcher with a host's defaults, and the opcodes that answer with text.

#pragma once

#include <pluginterfaces/vst2.x/aeffectx.h>

#include <string>

namespace tarvo2::hostkit
{
inline VstIntPtr dispatch (AEffect* effect, VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0,
                           void* ptr = nullptr, float opt = 0.0f)
{
    return effect->dispatcher (effect, opcode, index, value, ptr, opt);
}

/** The text an opcode writes (effGetParamName, effGetProgramName, effGetVendorString, ...),
    into a zeroed buffer of 256 characters as hosts give it. */
inline std::string dispatchText (AEffect* effect, VstInt32 opcode, VstInt32 index = 0)
{
    char text[256] = {};
    dispatch (effect, opcode, index, 0, text);
    return text;
}

/** The index of the parameter of that name (effGetParamName), -1 when there is none. */
inline int parameterNamed (AEffect* effect, const std::string& name)
{
    for (int i = 0; i < effect->numParams; ++i)
        if (dispatchText (effect, effGetParamName, i) == name)
            return i;
    return -1;
}
} // namespace tarvo2::hostkit
