#pragma once
// Preset files as tests write them: programs, banks, host state chunks and VST program and
// bank files around a chunk.

#include "core/PresetXml.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>

inline void putBigEndian (juce::MemoryBlock& b, size_t at, uint32_t v)
{
    auto* p = static_cast<uint8_t*> (b.getData()) + at;
    p[0] = (uint8_t) (v >> 24);
    p[1] = (uint8_t) (v >> 16);
    p[2] = (uint8_t) (v >> 8);
    p[3] = (uint8_t) v;
}

/** The host state chunk: magic, little-endian length, text, two zero bytes. */
inline juce::MemoryBlock stateChunk (const juce::String& text)
{
    juce::MemoryOutputStream out;
    out.writeInt (0x21324356);
    out.writeInt ((int) text.getNumBytesAsUTF8());
    out.write (text.toRawUTF8(), text.getNumBytesAsUTF8());
    out.writeByte (0);
    out.writeByte (0);
    return out.getMemoryBlock();
}

/** An opaque-chunk .fxp (kind 1) or .fxb (kind 2) file around a chunk. */
inline juce::MemoryBlock vstFile (int kind, const juce::MemoryBlock& chunk, int64_t statedSize = -1)
{
    const size_t header = kind == 1 ? 60 : 160;
    juce::MemoryBlock b (header, true);
    std::memcpy (b.getData(), "CcnK", 4);
    std::memcpy (static_cast<char*> (b.getData()) + 8, kind == 1 ? "FPCh" : "FBCh", 4);
    std::memcpy (static_cast<char*> (b.getData()) + 16, "Vkra", 4);
    putBigEndian (b, header - 4, (uint32_t) (statedSize >= 0 ? statedSize : (int64_t) chunk.getSize()));
    b.append (chunk.getData(), chunk.getSize());
    return b;
}

inline juce::String program (const juce::String& name, float feedback, int version = 2)
{
    return "<Program Version=\"" + juce::String (version) + "\" Application=\"Tarvo2\" Name=\"" + name
           + "\"><Parameters Feedback1=\"" + PresetXml::formatNumber (feedback) + "\"/></Program>";
}

inline juce::String bank (std::initializer_list<juce::String> programs)
{
    juce::String b = "<Bank Version=\"1\" Application=\"Tarvo2\">";
    for (const auto& p : programs)
        b << p;
    return b + "</Bank>";
}

/** Writes text below a library folder, making the folders on the way. */
inline void writeLibraryFile (const juce::File& folder, const juce::String& below, const juce::String& text)
{
    auto f = folder.getChildFile (below);
    f.getParentDirectory().createDirectory();
    if (! f.replaceWithText (text, false, false, nullptr))
        ADD_FAILURE() << "cannot write " << f.getFullPathName();
}

/** Writes bytes below a library folder, making the folders on the way. */
inline void writeLibraryFile (const juce::File& folder, const juce::String& below, const juce::MemoryBlock& data)
{
    auto f = folder.getChildFile (below);
    f.getParentDirectory().createDirectory();
    if (! f.replaceWithData (data.getData(), data.getSize()))
        ADD_FAILURE() << "cannot write " << f.getFullPathName();
}
