#pragma once
// The XY grid on a window under the test's X server, against a fake core that holds all of the
// product's parameters and hands every accepted change back to the bound widgets, as the
// editor's cache does. The five handle pictures are solid squares of known colours.

#include "editor/toolkit/ImageManager.h"
#include "editor/widgets/DisplayWidgets.h"
#include "editor/widgets/GridComponent.h"
#include "editor/widgets/GridTapComponent.h"
#include "processor/ParameterTable.h"
#include "tests/editor/toolkit_fixture.h"
#include "tests/editor/test_window.h"

#include <string>

/** RecordingCore with the whole parameter table and its step counts. */
class ProductCore : public RecordingCore
{
public:
    ProductCore() { all.assign (ParameterIndex::kNumParameters, 0.0f); }

    std::vector<float> all;
    ParameterWidgetBindings* bindings = nullptr;

    void setParameterNotifyingHost (int index, float value) override
    {
        log ("set " + juce::String (index) + " " + juce::String (value, 6));
        if (index >= 0 && index < (int) all.size())
            all[(size_t) index] = value;
        if (bindings != nullptr)
            bindings->notifyValueChanged (index, value);
    }
    float getParameterValue (int index) override
    {
        return index >= 0 && index < (int) all.size() ? all[(size_t) index] : 0.0f;
    }
    int getNumExposedParameters() override { return (int) all.size(); }
    int getNumSteps (int index) override
    {
        namespace P = ParameterIndex;
        switch (index)
        {
            case P::VisibleVoice: return 5;
            case P::GridVertical: return 4;
            case P::GridHorizontal: return 3;
            case P::TimeSnap: return 8;
            default: break;
        }
        if (index >= P::On1 && index < P::GridVertical)
        {
            const int offset = (index - 1) % 26;
            return offset == VoiceParameter::ShiftMode ? 3 : offset == VoiceParameter::On ? 2 : 0;
        }
        return 2;
    }
};

/** The index of a voice's parameter: voice 0 to 4, offset in VoiceParameter. */
inline int voiceParam (int voice, int offset) { return 1 + 26 * voice + offset; }

inline juce::Colour tapColour (int voice)
{
    static const juce::uint32 colours[] = { 0xffff0000, 0xff00ff00, 0xff0000ff, 0xffffff00, 0xff00ffff };
    return juce::Colour (colours[voice]);
}

class GridTest : public ToolkitTest
{
protected:
    static constexpr int kGridId = 500;
    static constexpr int kLeft = 100, kTop = 100; // the grid's place in the window at (0, 0)

    GridTest()
    {
        for (int v = 0; v < 5; ++v)
        {
            juce::Image tap (juce::Image::ARGB, 20, 20, true);
            juce::Graphics (tap).fillAll (tapColour (v));
            images.addImage (tap, GridComponent::TapComponent::imageIdFor (v));
        }
        context.images = &images;
        context.parameterValues = &product;
        context.changeNotifier = &product;
        context.stateValues = &product;
        context.valueDescriber = &product;
        context.undoHandler = &product;
        registerDisplayWidgets (factories);
        widgets.setContext (&factories, &bindings, context);
        product.bindings = &bindings;
        // Axes Feedback / Time, sync off, voice 1 on, as a fresh program has them.
        product.all[ParameterIndex::GridVertical] = 0.0f;
        product.all[voiceParam (0, VoiceParameter::On)] = 1.0f;
    }

    ~GridTest() override
    {
        if (root->isOnDesktop())
            root->removeFromDesktop();
        // The widgets go before the images and the core they were handed.
        root.reset();
    }

    /** Creates the grid bound to every parameter it reads, as the product layout binds it. */
    GridComponent& makeGrid()
    {
        grid = dynamic_cast<GridComponent*> (
            widgets.createWidget (kRootId, WidgetTypeId::grid, kGridId, kNone, kLeft, kTop, 10, 10, true));
        EXPECT_NE (grid, nullptr);
        for (int i = 0; i < ParameterIndex::BottomPanel; ++i)
            bindings.add (i, kGridId);
        return *grid;
    }

    /** Puts the window on the screen at (0, 0) and forgets the calls made so far. */
    void showWindow()
    {
        TestWindow::showAtOrigin (*root);
        product.calls.clear();
    }

    /** A mouse drag in grid coordinates, with keys held (e.g. "shift") when given. */
    void drag (juce::Point<int> from, juce::Point<int> to, const char* keys = nullptr)
    {
        const juce::Point<int> origin (kLeft, kTop);
        pointer.drag (origin + from, { origin + (from + to) / 2, origin + to }, keys);
    }

    void doubleClick (juce::Point<int> at) { pointer.click (juce::Point<int> (kLeft, kTop) + at, 2); }

    /** The screen's pixel at a point of the grid once it shows the colour (or when the bound ran
        out): the grid's repaint has reached the screen. */
    static juce::Colour screenPixelOnceItIs (juce::Point<int> at, juce::Colour expected)
    {
        const auto pixels = TestWindow::grabWhen ({ kLeft + at.x, kTop + at.y, 1, 1 }, [expected] (const auto& p) {
            return p.size() == 1 && p[0] == expected.getARGB();
        });
        return pixels.size() == 1 ? juce::Colour (pixels[0]) : juce::Colour();
    }

    /** The calls of one kind ("set ", "record ") in order. */
    std::vector<std::string> callsStartingWith (const std::string& prefix) const
    {
        std::vector<std::string> out;
        for (const auto& c : product.calls)
            if (c.rfind (prefix, 0) == 0)
                out.push_back (c);
        return out;
    }

    ProductCore product;
    ImageManager images;
    GridComponent* grid = nullptr;
    TestWindow::Pointer pointer;
};
