// Checks on screenshots: how much of an area changed between two pictures, and a picture against
// a reference picture kept in the repository (written when missing and TARVO2_WRITE_REFERENCE is
// set, otherwise compared pixel by pixel with the places that differ reported).

#pragma once

#include "editor_host.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace tarvo2::testhost
{
/** How many pixels of the area differ clearly (by more than 40 in a channel) between two pictures. */
inline int changedPixels (const Screenshot& a, const Screenshot& b, int left, int top, int width, int height)
{
    int n = 0;
    for (int y = top; y < top + height; ++y)
        for (int x = left; x < left + width; ++x)
            n += a.at (x, y).distance (b.at (x, y)) > 40 ? 1 : 0;
    return n;
}

/** Expects shot to differ from the reference picture at path in at most `allowed` pixels (by more
    than 16 in a channel), over the rows rowCompared picks (all when empty). thisRun names where
    the test saved shot, for the message. */
inline void expectLikeReference (const Screenshot& shot, const std::string& path, const std::string& thisRun,
                                 int allowed, const std::function<bool (int)>& rowCompared = {})
{
    constexpr int tolerance = 16;
    const auto reference = Screenshot::loadPng (path);
    if (reference.empty() && std::getenv ("TARVO2_WRITE_REFERENCE") != nullptr)
    {
        ASSERT_TRUE (shot.savePng (path));
        GTEST_SKIP() << "reference written to " << path;
    }
    ASSERT_FALSE (reference.empty()) << path << " is missing: run with TARVO2_WRITE_REFERENCE=1 to write it";
    ASSERT_EQ (shot.width, reference.width);
    ASSERT_EQ (shot.height, reference.height);

    int differing = 0;
    std::vector<std::string> places;
    for (int y = 0; y < shot.height; ++y)
        if (rowCompared == nullptr || rowCompared (y))
            for (int x = 0; x < shot.width; ++x)
                if (shot.at (x, y).distance (reference.at (x, y)) > tolerance && ++differing <= 5)
                    places.push_back ("at (" + std::to_string (x) + ", " + std::to_string (y) + "): "
                                      + toString (shot.at (x, y)) + ", reference " + toString (reference.at (x, y)));
    EXPECT_LE (differing, allowed) << "differs from " << path << "; this run's picture is " << thisRun;
    if (differing > allowed)
        for (const auto& place : places)
            ADD_FAILURE() << place;
}
} // namespace tarvo2::testhost
