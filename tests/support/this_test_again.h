#pragma once
// The command line that runs the test under way again, alone, in a new process: for the tests
// that need a process of their own (a crash or hang counted rather than suffered, another user,
// another home folder).

#include "tests/support/time_scale.h"

#include <gtest/gtest.h>

#include <string>
#include <unistd.h>
#include <vector>

namespace tarvo2::test
{
/** The test program (as /proc/self/exe names it), through the emulator when this build runs
    under one (there /proc/self/exe reads as the program too), with a filter for this one test.
    Made before fork: the child only calls execv (argv()[0], argv()), which is safe there. */
class ThisTestAgain
{
public:
    ThisTestAgain()
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        if (info == nullptr)
            return;
        filter = std::string ("--gtest_filter=") + info->test_suite_name() + "." + info->name();
        char self[4096] = {};
        if (::readlink ("/proc/self/exe", self, sizeof (self) - 1) <= 0)
            return;
        program = self;
        if (underEmulator())
            args.push_back (emulator.data());
        args.push_back (program.data());
        args.push_back (filter.data());
        args.push_back (nullptr);
    }

    ThisTestAgain (const ThisTestAgain&) = delete;
    ThisTestAgain& operator= (const ThisTestAgain&) = delete;

    /** False when the program could not be named: nothing to run. */
    bool valid() const { return ! args.empty(); }

    char* const* argv() { return args.data(); }

private:
    std::string emulator = kTestEmulator, program, filter;
    std::vector<char*> args;
};
} // namespace tarvo2::test
