#pragma once
// JUCE's user interface with the toolkit's look-and-feel installed as the default, as the
// core installs it.

#include "editor/toolkit/KUVLookAndFeel.h"

#include <gtest/gtest.h>

class ToolkitUiTest : public ::testing::Test
{
protected:
    void SetUp() override { juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel); }
    void TearDown() override { juce::LookAndFeel::setDefaultLookAndFeel (nullptr); }

    juce::ScopedJuceInitialiser_GUI gui;
    KUVLookAndFeel lookAndFeel;
};
