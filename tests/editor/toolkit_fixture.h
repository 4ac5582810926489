#pragma once
// A widget manager, bindings and UI event queue as an editor sets them up, on a fake core, with
// probe widgets that record what is done to them.

#include "editor/toolkit/IClipIndicator.h"
#include "editor/toolkit/IImageDisplay.h"
#include "editor/toolkit/ParameterWidgetBindings.h"
#include "editor/toolkit/UIEventHandler.h"
#include "editor/toolkit/UIEventQueue.h"
#include "editor/toolkit/Widget.h"
#include "editor/toolkit/WidgetManager.h"
#include "tests/editor/recording_core.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

/** What the probes saw, in order, across all of them. */
inline std::vector<std::string>& probeLog()
{
    static std::vector<std::string> log;
    return log;
}

class ProbeWidget : public Widget
{
public:
    /** Runs inside initialiseFromModel, the last step of creation. */
    static std::function<void (ProbeWidget&)>& onInitialise()
    {
        static std::function<void (ProbeWidget&)> f;
        return f;
    }

    std::function<void (int, float)> onValue;
    std::function<void()> onPoll;
    int polls = 0;
    int initialisations = 0;

    void initialiseFromModel() override
    {
        ++initialisations;
        if (onInitialise())
            onInitialise() (*this);
    }
    void poll() override
    {
        ++polls;
        probeLog().push_back ("poll " + std::to_string (getWidgetId()));
        if (onPoll)
            onPoll();
    }
    void parameterValueChanged (int index, float value) override
    {
        probeLog().push_back ("value " + std::to_string (getWidgetId()) + " " + std::to_string (index) + " "
                              + juce::String (value, 3).toStdString());
        if (onValue)
            onValue (index, value);
    }

    using Widget::setFixedSize;
    using Widget::setWantsPoll;
};

/** 48 x 60 whatever it is asked for, polled by the timer. */
class FixedProbe : public ProbeWidget
{
public:
    FixedProbe()
    {
        setFixedSize (48, 60);
        setWantsPoll (true);
    }
};

class PolledProbe : public ProbeWidget
{
public:
    PolledProbe() { setWantsPoll (true); }
};

/** Stands for the toolkit's container: shows one image. */
class ImageProbe : public ProbeWidget, public IImageDisplay
{
public:
    std::vector<int> images;
    void showImage (int imageId) override { images.push_back (imageId); }
};

/** Stands for a meter with a clip light. */
class MeterProbe : public ProbeWidget, public IClipIndicator
{
public:
    int clears = 0;
    void clearClip() override { ++clears; }
};

namespace ProbeType
{
enum : int
{
    plain = 100,
    fixed = 101,
    polled = 102,
    image = 103,
    meter = 104,
    failing = 105
};
}

constexpr int kRootId = 100000;
constexpr int kNone[16] = { -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1 };

class ToolkitTest : public ::testing::Test
{
protected:
    ToolkitTest()
    {
        probeLog().clear();
        ProbeWidget::onInitialise() = nullptr;

        factories[ProbeType::plain] = &createWidgetOfClass<ProbeWidget>;
        factories[ProbeType::fixed] = &createWidgetOfClass<FixedProbe>;
        factories[ProbeType::polled] = &createWidgetOfClass<PolledProbe>;
        factories[ProbeType::image] = &createWidgetOfClass<ImageProbe>;
        factories[ProbeType::meter] = &createWidgetOfClass<MeterProbe>;
        factories[ProbeType::failing] = [] () -> Widget* { return nullptr; };

        core.fill (context);
        widgets.setContext (&factories, &bindings, context);
        bindings.setTargets (&widgets, nullptr);

        // The root container: created without a parent and owned here, as the editor owns it.
        root.reset (widgets.createWidget (0, ProbeType::plain, kRootId, kNone, 0, 0, 0, 0, true));
        root->setBounds (0, 0, 780, 515);
        root->setVisible (true);
    }

    ~ToolkitTest() override { ProbeWidget::onInitialise() = nullptr; }

    /** A probe under the root with the given parameters (ended by -1). */
    template <class W = ProbeWidget>
    W* make (int id, std::vector<int> parameters = {}, int type = ProbeType::plain, int parent = kRootId)
    {
        parameters.resize (16, -1);
        return dynamic_cast<W*> (widgets.createWidget (parent, type, id, parameters.data(), 10, 20, 30, 40, true));
    }

    juce::ScopedJuceInitialiser_GUI gui;
    RecordingCore core;
    WidgetFactoryMap factories;
    WidgetContext context;
    ParameterWidgetBindings bindings;
    WidgetManager widgets;
    UIEventQueue queue;
    UIEventHandler handler { queue, widgets, bindings };
    // Last, so it is deleted first, while the manager and the bindings exist.
    std::unique_ptr<Widget> root;
};
