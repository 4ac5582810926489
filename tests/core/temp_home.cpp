#include "temp_home.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <unistd.h>

namespace
{
std::string& homePath()
{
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
        // Without DISPLAY, JUCE connects to ":0.0". In a parallel ctest run that is the private
        // X server of a host or UI test, which ends with that test and takes this process with it
        // ("X connection broken"). The core tests need no display: name one that cannot exist.
        const char* display = std::getenv ("DISPLAY");
        if (display == nullptr || *display == 0)
            setenv ("DISPLAY", ":65535", 1);
    }

    void TearDown() override
    {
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
