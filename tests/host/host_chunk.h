#pragma once
// The host state chunk around a program's XML text, as hosts hand it to effSetChunk: the
// magic "VC2!", the text's length (both 32-bit little-endian), the text, two zero bytes.
// Shared by the host tests and the host benches.

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace tarvo2::testhost
{
inline std::vector<char> chunkOf (const std::string& xml)
{
    std::vector<char> chunk (xml.size() + 10, 0);
    const auto n = (std::uint32_t) xml.size();
    const std::uint32_t magic = 0x21324356;
    for (int i = 0; i < 4; ++i)
    {
        chunk[(size_t) i] = (char) (magic >> (8 * i));
        chunk[(size_t) (4 + i)] = (char) (n >> (8 * i));
    }
    std::memcpy (chunk.data() + 8, xml.data(), xml.size());
    return chunk;
}
} // namespace tarvo2::testhost
