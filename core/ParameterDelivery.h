#pragma once
// The core's receiver of accepted parameter changes: hands them to the processor, marks the
// program modified and raises a flag that the message thread turns into a change message.
// The plug-in's core registers one with its parameter model; tests and benches wire theirs the
// same way. Runs on the writer's thread (audio or message): no lock, no allocation.

#include "core/CoreInterfaces.h"
#include "core/ParameterManager.h"
#include "core/ProcessBase.h"

#include <atomic>

class ParameterDelivery final : public IExposedParameterChangedCoreNotifier
{
public:
    ParameterDelivery (ProcessBase& p, const ParameterManager& params, IProgramModifiedFlag* flag)
        : process (p), parameters (params), modifiedFlag (flag)
    {
    }

    void exposedParameterChanged (int sampleOffset, int index, float processValue, float normalised) override
    {
        process.parameterChanged (sampleOffset, index, processValue);
        if (modifiedFlag != nullptr && ! modifiedFlag->isProgramModified()
            && ! parameters.isAtStoredValue (index, normalised))
            modifiedFlag->setProgramModified (true);
        raiseChange();
    }

    /** Raises the change flag for a change delivered another way (a closed parameter's state). */
    void raiseChange() noexcept { changePending.store (true); }

    /** Message thread: true once after any delivered change (the core then broadcasts). */
    bool fetchAndClearChange() noexcept { return changePending.exchange (false); }

private:
    ProcessBase& process;
    const ParameterManager& parameters;
    IProgramModifiedFlag* modifiedFlag;
    std::atomic<bool> changePending { false };
};

/** A modified flag held in an atomic, for any thread. */
class AtomicModifiedFlag final : public IProgramModifiedFlag
{
public:
    bool isProgramModified() const override { return flag.load (std::memory_order_acquire); }
    void setProgramModified (bool modified) override { flag.store (modified, std::memory_order_release); }

private:
    std::atomic<bool> flag { false };
};
