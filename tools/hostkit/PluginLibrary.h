// The built plug-in loaded as a host loads it: the library (dlopen on Linux, LoadLibraryW on
// Windows), its entry point VSTPluginMain, and the plain host callback that answers only the
// version question.

#pragma once

#include <pluginterfaces/vst2.x/aeffectx.h>

#include <string>

namespace tarvo2::hostkit
{
using PluginMain = AEffect* (*) (audioMasterCallback);

/** A host callback that answers only the version question (2400), as a plain host does. */
VstIntPtr versionOnlyCallback (AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float);

/** A loaded plug-in library. It is never unloaded: JUCE's message thread may outlive effClose. */
class PluginLibrary
{
public:
    /** Loads the library at path (the program's narrow text: UTF-8 on Linux, the ANSI code page
        on Windows, as LoadLibraryA takes it); on failure isLoaded() is false and error() says why
        (dlerror's text on Linux, "error <GetLastError()>" on Windows). */
    explicit PluginLibrary (const char* path);
#ifdef _WIN32
    /** Loads the library at a wide path, so folders with non-ASCII names load too. */
    explicit PluginLibrary (const std::wstring& path);
#endif

    bool isLoaded() const { return handle != nullptr; }
    const std::string& error() const { return reason; }
    /** The handle dlopen or LoadLibraryW gave (void* or HMODULE); null when nothing is loaded. */
    void* nativeHandle() const { return handle; }

    /** The exported symbol of that name; null when there is none or nothing is loaded. */
    void* symbol (const char* name) const;
    /** VSTPluginMain; null when it is not exported. */
    PluginMain entry() const;
    /** The effect VSTPluginMain makes with this callback; null without the entry point or effect. */
    AEffect* createEffect (audioMasterCallback callback) const;

private:
    void* handle = nullptr;
    std::string reason;
};

/** The plug-in's effect, opened and resumed at the rate and block size (effOpen,
    effSetSampleRate, effSetBlockSize, effMainsChanged 1); null with a reason in error when the
    library, its entry point or the effect cannot be had. */
AEffect* loadPlugin (const char* path, audioMasterCallback callback, float sampleRate, int blockSize,
                     std::string& error);

/** Suspends and closes an effect made by loadPlugin; null does nothing. */
void closePlugin (AEffect* effect);
} // namespace tarvo2::hostkit
