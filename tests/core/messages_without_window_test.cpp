// The system's alerts where no window can be shown: a question cannot be asked, so it is
// answered "no" and nothing it guards goes ahead; a notice still reaches standard output.

#include "editor/toolkit/Messages.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

TEST (MessagesWithoutMessageManager, AQuestionIsAnsweredNoAndANoticeIsPrinted)
{
    // As in a command-line tool that never starts JUCE's message loop.
    juce::DeletedAtShutdown::deleteAll();
    juce::MessageManager::deleteInstance();
    ASSERT_EQ (juce::MessageManager::getInstanceWithoutCreating(), nullptr);

    testing::internal::CaptureStdout();
    EXPECT_FALSE (showMessage ("A preset with that name already exists. Do you want to replace it?", true));
    EXPECT_TRUE (showMessage ("Preset could not be loaded.", false));
    EXPECT_EQ (testing::internal::GetCapturedStdout(),
               "A preset with that name already exists. Do you want to replace it?\nPreset could not be loaded.\n");
}
