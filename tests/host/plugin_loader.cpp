/*
 * Turns a library path into a running effect and later shuts it down; a failed load step returns
 * null with its reason in error, and closing suspends the effect before ending it.
 */
#include "plugin_loader.h"

#include <dlfcn.h>

namespace tarvo2::testhost
{
VstIntPtr plainHostCallback (AEffect*, int opcode, int, VstIntPtr, void*, float)
{
    return opcode == audioMasterVersion ? 2400 : 0;
}

AEffect* loadPlugin (const char* path, audioMasterCallback callback, float sampleRate, int blockSize,
                     std::string& error)
{
    // RTLD_NOW makes an unresolved function fail here, where dlerror can explain it, instead of
    // during a later call.
    auto* library = dlopen (path, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr)
    {
        error = dlerror();
        return nullptr;
    }
    auto entry = reinterpret_cast<AEffect* (*) (audioMasterCallback)> (dlsym (library, "VSTPluginMain"));
    if (entry == nullptr)
    {
        error = "no VSTPluginMain";
        return nullptr;
    }
    AEffect* effect = entry (callback);
    if (effect == nullptr)
    {
        error = "VSTPluginMain returned no effect";
        return nullptr;
    }
    // Open comes first, and rate and block size go in before the effect is switched on, so it
    // resumes knowing both.
    effect->dispatcher (effect, effOpen, 0, 0, nullptr, 0.0f);
    effect->dispatcher (effect, effSetSampleRate, 0, 0, nullptr, sampleRate);
    effect->dispatcher (effect, effSetBlockSize, 0, blockSize, nullptr, 0.0f);
    effect->dispatcher (effect, effMainsChanged, 0, 1, nullptr, 0.0f);
    return effect;
}

void closePlugin (AEffect* effect)
{
    if (effect == nullptr)
        return;
    effect->dispatcher (effect, effMainsChanged, 0, 0, nullptr, 0.0f);
    // The effect is gone after effClose, so the caller must not use the pointer again.
    effect->dispatcher (effect, effClose, 0, 0, nullptr, 0.0f);
}
} // namespace tarvo2::testhost
