// The host state chunk around a program's XML text, as hosts hand it to effSetChunk: the
// magic "VC2!", the text's length (both 32-bit little-endian), the text, two zero bytes; and
// the chunk calls themselves.

#pragma once

#include <pluginterfaces/vst2.x/aeffectx.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace tarvo2::hostkit
{
constexpr std::uint32_t kChunkMagic = 0x21324356; // "VC2!"

using Chunk = std::vector<std::uint8_t>;

inline std::uint32_t readLE32 (const std::uint8_t* p)
{
    return (std::uint32_t) p[0] | ((std::uint32_t) p[1] << 8) | ((std::uint32_t) p[2] << 16) | ((std::uint32_t) p[3] << 24);
}

/** The chunk of a program's text; another magic makes a chunk the plug-in must refuse. */
inline Chunk chunkOf (const std::string& xml, std::uint32_t magic = kChunkMagic)
{
    Chunk chunk (xml.size() + 10, 0);
    const auto n = (std::uint32_t) xml.size();
    for (int i = 0; i < 4; ++i)
    {
        chunk[(size_t) i] = (std::uint8_t) (magic >> (8 * i));
        chunk[(size_t) (4 + i)] = (std::uint8_t) (n >> (8 * i));
    }
    std::memcpy (chunk.data() + 8, xml.data(), xml.size());
    return chunk;
}

/** A copy of what effGetChunk hands out; empty when it hands out nothing. */
inline Chunk getChunk (AEffect* effect)
{
    void* data = nullptr;
    const auto size = effect->dispatcher (effect, effGetChunk, 0, 0, &data, 0.0f);
    if (data == nullptr || size <= 0)
        return {};
    const auto* bytes = static_cast<const std::uint8_t*> (data);
    return Chunk (bytes, bytes + size);
}

/** effSetChunk with these bytes; the plug-in's answer. */
inline VstIntPtr setChunk (AEffect* effect, const Chunk& chunk)
{
    return effect->dispatcher (effect, effSetChunk, 0, (VstIntPtr) chunk.size(),
                               const_cast<std::uint8_t*> (chunk.data()), 0.0f);
}
} // namespace tarvo2::hostkit
