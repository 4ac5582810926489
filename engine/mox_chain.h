#pragma once
// One graph of at most 256 modules with its own processing order and on/off switch.

#include "engine/mox_engineevent.h"
#include "engine/mox_utils.h"

#include <array>
#include <cstdint>
#include <vector>

class AudioStream;
class Module;

class Chain
{
public:
    Chain();
    /** Deletes every module, first to last. */
    ~Chain();
    Chain (const Chain&) = delete;
    Chain& operator= (const Chain&) = delete;

    void setup (AudioStream* engine, int chainId);

    /** Deletes every module and empties the tables. */
    void deleteAllModules() noexcept;
    /** Appends the module and files it under its id; false when the chain is full or the id is out of range. */
    bool addModule (Module* module, int moduleId);
    /** Deletes the module with that id and marks the order dirty. */
    bool removeModule (int moduleId);
    /** The module with that id, or nullptr (also for ids outside 0 to 255). */
    Module* getModule (int moduleId) const noexcept
    {
        return moduleId >= 0 && moduleId < mox::kMaxModulesPerChain ? table[(size_t) moduleId] : nullptr;
    }

    /** Rebuilds the processing order when dirty and on (or in the engine's first sub-block). Audio thread.
        Called for every chain in every sub-block: the clean case stays inline. */
    bool rebuildOrder() noexcept { return orderDirty && rebuildDirtyOrder(); }
    /** Resolves inputs and prepares every module in order, feedback bindings included. */
    void prepareModules() noexcept;
    /** The same with every module treated as outside a feedback run. */
    void prepareModulesPlain() noexcept;
    /** Chooses the input bindings that the next prepareModules() (or, without anyFeedback,
        prepareModulesPlain()) would choose, ahead of it. */
    void bindInputs (bool anyFeedback) noexcept;
    /** Runs the order for n samples; feedback runs go sample by sample. */
    void processBlock (int n) noexcept;
    /** processBlock() over the order positions from first to before end. */
    void processRange (int first, int end, int n) noexcept;
    /** The order position of the first ready module of a grouped kind outside a feedback run, or -1. */
    int groupPosition() const noexcept;
    /** Chain-level codes (2, 31) here; other codes go to the target module. */
    bool handleEvent (const EngineEvent& e) noexcept;

    /** Switches the chain, reacting as setOn() when the state changes. */
    void switchOn (bool shouldBeOn) noexcept;
    bool isOn() const noexcept { return on; }
    /** Reaction to a change of the on flag. */
    void setOn() noexcept;

    void addOrderSource (int chainId);

    void markAllForResolve() noexcept;
    void clearActiveAll() noexcept;
    void applyActiveAll() noexcept;
    void resetAll (bool withPostReset) noexcept;
    /** True while an active module that ends the voice is unfinished. */
    bool isVoiceSounding() const noexcept;

    int getChainId() const noexcept { return chainId; }
    int getOrderCount() const noexcept { return orderCount; }
    Module* getOrderModule (int position) const noexcept { return order[(size_t) position].module; }
    int getNumModules() const noexcept { return (int) moduleList.size(); }
    Module* getListModule (int index) const noexcept { return moduleList[(size_t) index].module; }

    bool orderDirty = false;
    bool hasFeedback = false;
    int voiceSubIndex = 0;

private:
    struct ListEntry { Module* module; int moduleId; };
    bool rebuildDirtyOrder() noexcept;
    // inFeedbackRun copied from the module, so the per-sub-block loops read the order alone
    struct OrderEntry { int listIndex = 0; bool ready = false; bool feedback = false; Module* module = nullptr; };

    bool copyOrderFrom (const Chain& source) noexcept;
    void buildOrder() noexcept;
    void beginModule (Module* m) noexcept;
    void processRun (int first, int last, int n) noexcept;

    AudioStream* engine = nullptr;
    int chainId = 0;
    bool on = false;
    std::vector<ListEntry> moduleList;
    std::array<Module*, mox::kMaxModulesPerChain> table {};
    std::array<OrderEntry, mox::kMaxModulesPerChain> order {};
    int orderCount = 0;
    std::vector<int> orderSources;
    std::array<int, mox::kMaxModulesPerChain> building {};

    /** A set of list positions, 0 to 255. */
    struct ModuleSet
    {
        static constexpr int kWords = mox::kMaxModulesPerChain / 64;
        std::array<std::uint64_t, kWords> bits {};

        void add (int i) noexcept { bits[(size_t) (i >> 6)] |= std::uint64_t { 1 } << (i & 63); }
        bool contains (int i) const noexcept { return ((bits[(size_t) (i >> 6)] >> (i & 63)) & 1) != 0; }
        void addAll (const ModuleSet& other) noexcept
        {
            for (int w = 0; w < kWords; ++w)
                bits[(size_t) w] |= other.bits[(size_t) w];
        }
        bool operator!= (const ModuleSet& other) const noexcept { return bits != other.bits; }
    };
    std::array<ModuleSet, mox::kMaxModulesPerChain> upstream {}; // see buildOrder
};
