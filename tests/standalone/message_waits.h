#pragma once
// Waits on the message thread for what a test caused: a condition that comes to hold, or the
// messages posted so far handled. Each runs the message loop meanwhile, and its bound grows
// with the machine's time scale.

#include "tests/editor/support/ui_script.h"
#include "tests/support/time_scale.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>

namespace MessageWaits
{
/** Dispatches messages until the condition holds, at most boundMs on a quiet machine (times the
    machine's time scale); when it never does, the test fails naming what did not happen. */
inline bool waitFor (std::function<bool()> condition, const std::string& what, int boundMs = 5000)
{
    const bool held = UiTest::pumpUntil (std::move (condition), boundMs);
    EXPECT_TRUE (held) << what << " did not happen within " << tarvo2::test::scaledMs (boundMs) << " ms";
    return held;
}

/** Dispatches messages until every message posted before the call has been handled, and the
    messages those posted in turn (a change message whose handler posts a call): what a change
    set off has arrived, and what has not come by then was not sent. Once the program has been
    told to quit (a window without a core does that), the loop hands on no message after the
    quit's: there is nothing more to wait for. */
inline bool runPosted()
{
    auto* messages = juce::MessageManager::getInstance();
    for (int round = 0; round < 2; ++round)
    {
        auto handled = std::make_shared<std::atomic<bool>> (false);
        juce::MessageManager::callAsync ([handled] { handled->store (true); });
        if (! UiTest::pumpUntil ([&] { return handled->load() || messages->hasStopMessageBeenSent(); }, 5000))
        {
            ADD_FAILURE() << "the messages posted so far were not handled within " << tarvo2::test::scaledMs (5000) << " ms";
            return false;
        }
    }
    return true;
}
} // namespace MessageWaits
