#pragma once
// Waits on the message thread for what a test caused: a condition that comes to hold, or the
// messages posted so far handled. Each runs the message loop meanwhile, and its bound grows
// with the machine's time scale.

#include "tests/editor/support/ui_script.h"
#include "tests/support/time_scale.h"

#include <gtest/gtest.h>

#include <functional>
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
    set off has arrived, and what has not come by then was not sent. */
inline bool runPosted()
{
    const bool handled = UiTest::pumpPosted() && UiTest::pumpPosted();
    EXPECT_TRUE (handled) << "the messages posted so far were not handled";
    return handled;
}
} // namespace MessageWaits
