/*
 * Loads a plug-in library, finds its entry point and takes an effect from creation to running and
 * back to closed. A failed load leaves the handle null and keeps the reason, and the symbol
 * lookups then answer null, so callers may test at whichever step suits them. The effect's code
 * lives in the library, which therefore has to stay loaded after the object that opened it is
 * gone.
 */
#include "PluginLibrary.h"

#ifdef _WIN32
 #include <windows.h>
#else
 #include <dlfcn.h>
#endif

namespace tarvo2::hostkit
{
VstIntPtr versionOnlyCallback (AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float)
{
    return opcode == audioMasterVersion ? 2400 : 0;
}

#ifdef _WIN32
namespace
{
std::wstring widen (const char* text)
{
    // The length -1 makes n count the terminator: "abc" gives n = 4 and a string of 3, and the
    // second call's null lands on the string's own terminator. A failed conversion gives 0 and so
    // an empty path.
    const int n = MultiByteToWideChar (CP_ACP, 0, text, -1, nullptr, 0);
    std::wstring w ((size_t) (n > 0 ? n - 1 : 0), L'\0');
    if (n > 1)
        MultiByteToWideChar (CP_ACP, 0, text, -1, w.data(), n);
    return w;
}
} // namespace

PluginLibrary::PluginLibrary (const char* path) : PluginLibrary (widen (path)) {}

PluginLibrary::PluginLibrary (const std::wstring& path)
{
    handle = LoadLibraryW (path.c_str());
    if (handle == nullptr)
        reason = "error " + std::to_string (GetLastError());
}

void* PluginLibrary::symbol (const char* name) const
{
    return handle != nullptr ? reinterpret_cast<void*> (GetProcAddress (static_cast<HMODULE> (handle), name)) : nullptr;
}
#else
PluginLibrary::PluginLibrary (const char* path)
{
    // RTLD_NOW makes an unresolved function fail here, with a reason, rather than at its first
    // call.
    handle = dlopen (path, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr)
    {
        const char* text = dlerror();
        reason = text != nullptr ? text : "cannot load";
    }
}

void* PluginLibrary::symbol (const char* name) const
{
    return handle != nullptr ? dlsym (handle, name) : nullptr;
}
#endif

PluginMain PluginLibrary::entry() const
{
    return reinterpret_cast<PluginMain> (symbol ("VSTPluginMain"));
}

AEffect* PluginLibrary::createEffect (audioMasterCallback callback) const
{
    const auto main = entry();
    return main != nullptr ? main (callback) : nullptr;
}

AEffect* loadPlugin (const char* path, audioMasterCallback callback, float sampleRate, int blockSize,
                     std::string& error)
{
    // This local object has no unloading destructor, so the returned effect outlives it.
    const PluginLibrary library (path);
    if (! library.isLoaded())
    {
        error = library.error();
        return nullptr;
    }
    const auto entry = library.entry();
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
    // The rate and block size are set while the effect is still suspended; effMainsChanged comes
    // last, when both are known.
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
    effect->dispatcher (effect, effClose, 0, 0, nullptr, 0.0f);
}
} // namespace tarvo2::hostkit
