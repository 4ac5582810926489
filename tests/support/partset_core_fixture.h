#pragma once
// A core whose preferences and library live in a fresh folder, with the product's factory
// partsets: for tests of saving, loading, browsing and hiding partsets. make() builds the core
// again over the same folder (a restart).

#include "tests/support/preferences_fixture.h"
#include "core/PluginCore.h"
#include "core/Preferences.h"
#include "processor/ParameterTable.h"
#include "tests/core/temp_home.h"

#include <gtest/gtest.h>

struct PartsetCoreFolder
{
    PartsetCoreFolder()
    {
        juce::MessageManager::getInstance(); // this thread is the message thread
        static int counter = 0;
        dir = TempHome::makeFolder ("partsets" + juce::String (++counter));
        const auto l = usePreferencesBelow (dir);
        writePreferencesFile (l.perUserFile, dir.getChildFile ("lib"), {});
    }
    ~PartsetCoreFolder() { SharedPreferencesFile::resetLocations(); }

    /** The folder of a kind's user partsets ("Grain", "Tracking", "Voice"). */
    juce::File kindFolder (const juce::String& kindName) const
    {
        return dir.getChildFile ("lib/Tarvo2/Partsets").getChildFile (kindName);
    }
    juce::File preferencesFile() const { return dir.getChildFile ("user/Tarvo2.xml"); }

    std::unique_ptr<PluginCore> make()
    {
        auto core = std::make_unique<PluginCore>();
        core->prepareToPlay (44100.0, 256);
        return core;
    }

    juce::File dir;
};

/** Parameter index of a voice's parameter (voice 1 to 5, offset as in a voice block). */
inline int voiceParameter (int voice, int offset) { return 1 + 26 * (voice - 1) + offset; }

inline float valueOf (PluginCore& core, int index) { return core.getParameterValues().getParameterValue (index); }
