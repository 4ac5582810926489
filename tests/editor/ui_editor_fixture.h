#pragma once
// The product editor opened on the real core, as a wrapper has it made, with the preferences
// in a temporary home.

#include "core/PluginCore.h"
#include "editor/product/UIEditor.h"
#include "editor/toolkit/Widget.h"
#include "tests/core/temp_home.h"
#include "tests/editor/x_error_guard.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class UIEditorTest : public ::testing::Test
{
protected:
    UIEditorTest()
    {
        ignoreHarmlessXErrors();
        SharedPreferencesFile::resetLocations();
        home = TempHome::makeFolder ("ui_editor");
        SharedPreferencesFile::setLocations ({ home.getChildFile ("plugin"), home.getChildFile (".Vesker/Tarvo2.xml"),
                                               home.getChildFile ("all/.Vesker/Tarvo2.xml") });
        core = std::make_unique<PluginCore>();
        core->prepareToPlay (44100.0, 512);
    }

    ~UIEditorTest() override
    {
        editor.reset();
        core.reset();
        SharedPreferencesFile::resetLocations();
    }

    /** The core's editor, which must be the product editor. */
    UIEditor& open()
    {
        editor.reset (dynamic_cast<UIEditor*> (core->createEditorIfNeeded()));
        EXPECT_NE (editor, nullptr);
        return *editor;
    }

    Widget* widget (int id) const { return editor->getWidgetManager().findWidget (id); }

    bool visible (int id) const
    {
        auto* w = widget (id);
        return w != nullptr && w->isVisible();
    }

    /** A new value of the parameter as the core hands it to the editor, then one event pass. */
    void change (int parameterIndex, float value)
    {
        editor->dispatchParameterValue (parameterIndex, value);
        editor->processUIEvents();
    }

    /** The editor as it shows, or a part of it in editor coordinates. */
    juce::Image snapshot (juce::Rectangle<int> area = {}) const
    {
        return editor->createComponentSnapshot (area.isEmpty() ? editor->getLocalBounds() : area);
    }

    juce::ScopedJuceInitialiser_GUI gui;
    juce::File home;
    std::unique_ptr<PluginCore> core;
    std::unique_ptr<UIEditor> editor;
};
