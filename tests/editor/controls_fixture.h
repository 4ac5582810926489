#pragma once
// The toolkit's own widgets on a recording fake core that can be put in MIDI-learn mapping mode,
// describes enumerated parameters and compares, with the built-in pictures registered. Widgets
// are made by type id through the widget manager, under a dark container as the root.

#include "editor/toolkit/ImageManager.h"
#include "editor/toolkit/ParameterWidgetBindings.h"
#include "editor/toolkit/ToolkitImages.h"
#include "editor/toolkit/WidgetManager.h"
#include "editor/widgets/KUVContainer.h"
#include "editor/widgets/ToolkitWidgets.h"
#include "tests/editor/recording_core.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

class ControlCore : public RecordingCore
{
public:
    bool mapping = false;
    bool comparing = false;
    /** Number of values of enumerated parameters; others have none. */
    std::map<int, int> steps;

    bool isMidiLearnActive() override { return mapping; }
    int getNumSteps (int index) override
    {
        const auto it = steps.find (index);
        return it != steps.end() ? it->second : 0;
    }
    juce::String& describeValue (juce::String& out, int index, int value) override
    {
        return out = "Value " + juce::String (index) + "." + juce::String (value);
    }
    bool isComparing() override { return comparing; }

    /** The recorded calls that start with the prefix, in order. */
    std::vector<std::string> callsStartingWith (const std::string& prefix) const
    {
        std::vector<std::string> out;
        for (const auto& c : calls)
            if (c.rfind (prefix, 0) == 0)
                out.push_back (c);
        return out;
    }
};

class ControlsTest : public ::testing::Test
{
protected:
    static constexpr int kRootId = 100000;

    ControlsTest()
    {
        ToolkitImages::registerBaseImages (images);
        registerToolkitWidgets (factories);
        registerProductControlWidgets (factories);

        WidgetContext context;
        context.images = &images;
        core.fill (context);
        widgets.setContext (&factories, &bindings, context);
        bindings.setTargets (&widgets, nullptr);

        root.reset (dynamic_cast<KUVContainer*> (
            widgets.createWidget (0, WidgetTypeId::container, kRootId, nullptr, 0, 0, 0, 0, true)));
        root->setDrawMode (KUVContainer::drawDarkFill);
        root->setBounds (0, 0, 400, 300);
        root->setVisible (true);
    }

    /** A widget of the type under the root, bound to the parameter (none for -1). */
    template <class W>
    W* make (int typeId, int widgetId, int parameter, int x = 10, int y = 10, int width = 0, int height = 0)
    {
        const int parameters[2] = { parameter, -1 };
        auto* w = dynamic_cast<W*> (widgets.createWidget (kRootId, typeId, widgetId, parameters, x, y, width, height,
                                                          true));
        EXPECT_NE (w, nullptr);
        return w;
    }

    /** A mouse event on the component at a local point, with the press where given. */
    static juce::MouseEvent mouseAt (juce::Component& c, juce::Point<int> pos, juce::Point<int> downPos,
                                     juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
    {
        const auto now = juce::Time::getCurrentTime();
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), pos.toFloat(), mods,
                                 juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, now,
                                 downPos.toFloat(), now, 1, pos != downPos);
    }

    static juce::ModifierKeys withButton (int modifiers = 0)
    {
        return juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | modifiers);
    }

    /** Press at `at`, release at `releaseAt` (both local), with the modifier keys. */
    static void click (juce::Component& c, juce::Point<int> at, juce::Point<int> releaseAt, int modifiers = 0)
    {
        c.mouseDown (mouseAt (c, at, at, withButton (modifiers)));
        c.mouseUp (mouseAt (c, releaseAt, at, withButton (modifiers)));
    }

    static void wheel (juce::Component& c, float deltaX, float deltaY, int modifiers = 0)
    {
        juce::MouseWheelDetails details;
        details.deltaX = deltaX;
        details.deltaY = deltaY;
        details.isReversed = false;
        details.isSmooth = false;
        details.isInertial = false;
        const juce::Point<int> p (5, 5);
        c.mouseWheelMove (mouseAt (c, p, p, juce::ModifierKeys (modifiers)), details);
    }

    /** The component as it paints itself, at one pixel per point. */
    static juce::Image render (juce::Component& c)
    {
        juce::Image image (juce::Image::ARGB, c.getWidth(), c.getHeight(), true);
        juce::Graphics g (image);
        c.paintEntireComponent (g, true);
        return image;
    }

    static bool sameImages (const juce::Image& a, const juce::Image& b)
    {
        if (a.getWidth() != b.getWidth() || a.getHeight() != b.getHeight())
            return false;
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    return false;
        return true;
    }

    juce::ScopedJuceInitialiser_GUI gui;
    ControlCore core;
    ImageManager images;
    WidgetFactoryMap factories;
    ParameterWidgetBindings bindings;
    WidgetManager widgets;
    // Last, so it is deleted first, while the manager and the bindings exist.
    std::unique_ptr<KUVContainer> root;
};
