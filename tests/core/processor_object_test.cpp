// The processor object's fixed answers: channels, commands, MIDI and set-up members.

#include <gtest/gtest.h>

#include "core/ParameterManager.h"
#include "processor/PluginProcess.h"

// No initialise call is made, so these are the values of the constructor alone; engine has to be
// null until a handle is passed in.
TEST (ProcessorObject, ConstructionSetsChannelsGranularityAndAccumulation)
{
    PluginProcess process;
    EXPECT_EQ (process.getNumInputChannels(), 2);
    EXPECT_EQ (process.getNumOutputChannels(), 2);
    EXPECT_EQ (process.getEventGranularity(), 16);
    EXPECT_FALSE (process.getPreProcessFlag());
    EXPECT_EQ (process.engine, nullptr);
    EXPECT_EQ (process.getTimeSnapIndex(), 0);
}

TEST (ProcessorObject, ChannelsAreNamedOneAndTwoAsAStereoPair)
{
    PluginProcess process;
    ChannelList inputs, outputs;
    ASSERT_TRUE (process.describeChannels (inputs, outputs));
    // The sizes are checked with ASSERT because the loop below indexes two entries in both lists.
    ASSERT_EQ (inputs.size(), 2);
    ASSERT_EQ (outputs.size(), 2);
    for (const auto* list : { &inputs, &outputs })
    {
        EXPECT_EQ ((*list)[0].name, "1");
        EXPECT_EQ ((*list)[1].name, "2");
        EXPECT_TRUE ((*list)[0].stereoPair);
        EXPECT_TRUE ((*list)[1].stereoPair);
    }
}

TEST (ProcessorObject, HandlesNoUiCommandAndAddsNoMenuItem)
{
    PluginProcess process;
    for (int command : { 0, 100004, 100011, 100019, 100030, 100031, -1 })
        EXPECT_FALSE (process.handleUICommand (command, 3)) << command;
    EXPECT_EQ (process.getNumItems(), 0);
    // Index 0 is already past the end of an empty menu; id and text are only there to receive
    // output.
    int id = 0;
    char text[32] {};
    EXPECT_FALSE (process.getItem (0, id, text));
}

TEST (ProcessorObject, MidiMessagesChangeNothing)
{
    ParameterManager pm;
    PluginProcess process;
    ASSERT_TRUE (process.declareParameters (pm));
    std::vector<float> before;
    for (int i = 0; i < 167; ++i)
        before.push_back (pm.getNormalised (i));

    // Never opened on an engine, so the MIDI members are called without one.
    EventSender sender;
    process.noteOn (sender, 0, 60, 100);
    process.noteOff (sender, 16, 60);
    process.allNotesOff (sender, 32);
    process.controllerChanged (sender, 0, 7, 0.5f);
    process.polyPressure (sender, 0, 1002, 60, 0.5f);
    for (int i = 0; i < 167; ++i)
        EXPECT_EQ (pm.getNormalised (i), before[(size_t) i]);
    // This index is read from the process object, not from the parameter manager, so the loop
    // above does not cover it.
    EXPECT_EQ (process.getTimeSnapIndex(), 0);
}

// engine is still null here, and both members have to return normally; reaching the last line is
// the whole test.
TEST (ProcessorObject, ResetWithoutAnEngineIsHarmless)
{
    PluginProcess process;
    process.reset();
    process.aboutToLoadState();
    SUCCEED();
}
