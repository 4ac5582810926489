/*
 * Makes a temporary folder while static objects are being initialised, points HOME at it, and
 * deletes it once the tests have ended.
 */
#include "temp_home.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <unistd.h>

namespace
{
std::string& homePath()
{
    // A function-local static is constructed on first use, so it is ready when the environment's
    // constructor runs during static initialisation.
    static std::string p;
    return p;
}

class TempHomeEnvironment : public ::testing::Environment
{
public:
    TempHomeEnvironment()
    {
        // Before any test (and any static JUCE location lookup) runs.
        char pattern[] = "/tmp/tarvo2_home_XXXXXX";
        if (const char* made = mkdtemp (pattern))
        {
            homePath() = made;
            setenv ("HOME", made, 1);
        }
    }

    void TearDown() override
    {
        // The path is empty if mkdtemp failed; then nothing is deleted.
        if (! homePath().empty())
            juce::File (juce::String (homePath())).deleteRecursively();
    }
};

[[maybe_unused]] auto* const environment = ::testing::AddGlobalTestEnvironment (new TempHomeEnvironment());
} // namespace

namespace TempHome
{
juce::File get() { return juce::File (juce::String (homePath())); }

juce::File makeFolder (const juce::String& name)
{
    auto f = get().getChildFile (name);
    f.deleteRecursively();
    f.createDirectory();
    return f;
}
} // namespace TempHome
