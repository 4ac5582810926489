#pragma once
// Creates and owns the five voice chains (ids 5 to 9).

#include "engine/mox_chain.h"

#include <array>
#include <memory>

class DynamicChainManager
{
public:
    explicit DynamicChainManager (AudioStream* e) : engine (e) {}
    ~DynamicChainManager() { destroyChains(); }

    /** Replaces any voice chains by five new ones, all off. */
    bool createChains();
    void destroyChains() noexcept;
    int getCount() const noexcept { return count; }

    /** The voice chain with that id, or nullptr. */
    Chain* chain (int chainId) const noexcept
    {
        const int i = chainId - kChainFirstVoice;
        return i >= 0 && i < count ? chains[(size_t) i].get() : nullptr;
    }

private:
    AudioStream* engine;
    std::array<std::unique_ptr<Chain>, kNumVoiceChains> chains;
    int count = 0;
};
