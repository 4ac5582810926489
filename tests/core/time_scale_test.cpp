// The machine's time scale is taken as each wait starts, not once per test process: a machine
// that gets busier while a long test program runs gives its later waits the longer bounds.

#include "tests/support/time_scale.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

TEST (TimeScale, IsTakenAgainAsEachWaitStarts)
{
    const char* before = std::getenv ("TARVO2_TIME_SCALE");
    const std::optional<std::string> kept = before != nullptr ? std::optional<std::string> (before) : std::nullopt;

    // The factor given from outside stands for the load here: it changes while the process runs.
    for (const int scale : { 2, 7, 3 })
    {
        setenv ("TARVO2_TIME_SCALE", std::to_string (scale).c_str(), 1);
        EXPECT_EQ (tarvo2::test::timeScale(), scale);
        EXPECT_EQ (tarvo2::test::scaledMs (100), 100 * scale);
    }

    if (kept)
        setenv ("TARVO2_TIME_SCALE", kept->c_str(), 1);
    else
        unsetenv ("TARVO2_TIME_SCALE");
}
