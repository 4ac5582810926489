// Loads the built plug-in as a host does and makes it ready to process: effOpen, sample rate,
// block size, resumed.

#pragma once

#include <pluginterfaces/vst2.x/aeffectx.h>

#include <string>

namespace tarvo2::testhost
{
/** A host callback that answers only the version question (2400), as a plain host does. */
VstIntPtr plainHostCallback (AEffect*, int opcode, int, VstIntPtr, void*, float);

/** The plug-in's effect, opened and resumed at the rate and block size; null with a reason in
    error when the library or its entry point cannot be found. The library is never unloaded:
    JUCE's message thread may outlive effClose. */
AEffect* loadPlugin (const char* path, audioMasterCallback callback, float sampleRate, int blockSize,
                     std::string& error);

/** Suspends and closes an effect made by loadPlugin; null does nothing. */
void closePlugin (AEffect* effect);
} // namespace tarvo2::testhost
