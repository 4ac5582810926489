/*
 * Rebuilds the voice chains in id order. chain() checks ids against count, so count rises only
 * after the last setup().
 */
#include "engine/voice/mox_dynamicchainmanager.h"

bool DynamicChainManager::createChains()
{
    destroyChains();
    for (int i = 0; i < kNumVoiceChains; ++i)
    {
        chains[(size_t) i] = std::make_unique<Chain>();
        chains[(size_t) i]->setup (engine, i + kChainFirstVoice);
    }
    count = kNumVoiceChains;
    return true;
}

void DynamicChainManager::destroyChains() noexcept
{
    count = 0;
    for (auto& c : chains)
        c.reset();
}
