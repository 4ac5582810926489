#pragma once
// Hands a copy of the state chunk written for a host's effGetChunk to the VST entry point on the
// same thread. JUCE's VST wrapper keeps the chunk it hands out in one buffer of the instance,
// which the next effGetChunk or effSetChunk on any thread frees, so the entry point hands out a
// buffer of its own for each of the host's threads (wrapper/Vst2Entry.cpp), filled from here:
// the copy is taken on the thread that writes the chunk, while JUCE's buffer is not yet shared.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace HostChunkCopy
{
/** Where the chunks written on this thread are copied to; null while no Scope is open on it. */
inline std::vector<std::uint8_t>*& target() noexcept
{
    static thread_local std::vector<std::uint8_t>* copyTo = nullptr;
    return copyTo;
}

/** While one exists, every chunk written on this thread is copied into the vector (the last one
    written stays). */
class Scope
{
public:
    explicit Scope (std::vector<std::uint8_t>& copyTo) : previous (target()) { target() = &copyTo; }
    ~Scope() { target() = previous; }
    Scope (const Scope&) = delete;
    Scope& operator= (const Scope&) = delete;

private:
    std::vector<std::uint8_t>* const previous;
};

/** Called with each chunk written: copied when a Scope is open on this thread. */
inline void offer (const void* data, std::size_t size)
{
    if (auto* copyTo = target())
    {
        const auto* bytes = static_cast<const std::uint8_t*> (data);
        copyTo->assign (bytes, bytes + size);
    }
}
} // namespace HostChunkCopy
