// The meters: the VU meter's frames, clip light and linked partner (clicked on a window under
// the test's X server), a meter with no module behind it, and the CPU and voice readouts.

#include "editor/toolkit/ImageManager.h"
#include "editor/toolkit/ToolkitImages.h"
#include "editor/widgets/DisplayWidgets.h"
#include "editor/widgets/KUVCPUMeter.h"
#include "editor/widgets/KUVPolyMeter.h"
#include "editor/widgets/KUVVUMeter.h"
#include "tests/editor/module_core.h"
#include "tests/editor/toolkit_fixture.h"
#include "tests/editor/test_window.h"

#include <cmath>

namespace
{
/** A bar strip whose frame f is red f and green 100 (plain) or 200 (clipped). */
juce::Image makeBars (juce::uint8 green)
{
    juce::Image bars (juce::Image::ARGB, 3 * 128, 71, true);
    juce::Graphics g (bars);
    for (int f = 0; f < 128; ++f)
    {
        g.setColour (juce::Colour ((juce::uint8) f, green, 0));
        // Frame f fills columns 3f to 3f + 2, so frame 79 is columns 237 to 239. Drawing from a
        // neighbouring frame changes the red value by one.
        g.fillRect (3 * f, 0, 3, 71);
    }
    return bars;
}

// Turns decibels into a linear peak: -20 dB is 0.1 and -35 dB about 0.018.
float decibels (float dB) { return std::pow (10.0f, dB / 20.0f); }
} // namespace

// Builds meters through the widget factories, with a ModuleCore standing behind them. Tests write
// peaks, clip flags, CPU load and voice counts into modules, then read the result from the widget
// or from a picture of it.
class MeterTest : public ToolkitTest
{
protected:
    MeterTest()
    {
        // shown() decodes the colours of these two strips, so its results mean something only
        // while the meter draws from them.
        images.addImage (makeBars (100), KUVVUMeter::kBarImage);
        images.addImage (makeBars (200), KUVVUMeter::kClippedBarImage);
        ToolkitImages::registerBaseImages (images);
        context.images = &images;
        context.stateValues = &modules;
        registerDisplayWidgets (factories);
        // The context is filled in before it is passed on. A test that changes it calls setContext
        // again before it creates a widget.
        widgets.setContext (&factories, &bindings, context);
    }
    ~MeterTest() override
    {
        if (root->isOnDesktop())
            root->removeFromDesktop();
        // Members of this class are destroyed before those of the base, so the component tree is
        // released here, while images and modules still exist.
        root.reset();
    }

    template <class W>
    W* create (int type, int id, int x, int y)
    {
        // Null if the factory made a widget of another class than W.
        return dynamic_cast<W*> (widgets.createWidget (kRootId, type, id, kNone, x, y, 1, 1, true));
    }

    KUVVUMeter* meter (int id, int moduleId, int x)
    {
        auto* m = create<KUVVUMeter> (WidgetTypeId::vuMeter, id, x, 10);
        // A meter is created without a module. Until this call it has no source.
        m->setMeterSource (moduleId);
        return m;
    }

    /** The bar frame and whether the clipped strip was drawn, read from a rendering. */
    static std::pair<int, bool> shown (KUVVUMeter& m)
    {
        // Paints the meter into an image, so no window is needed.
        const auto picture = m.createComponentSnapshot (m.getLocalBounds(), false);
        // The middle column of the 7 pixel wide meter, inside the 3 pixel wide bar.
        const auto pixel = picture.getPixelAt (3, 30);
        return { pixel.getRed(), pixel.getGreen() == 200 };
    }

    ModuleCore modules;
    ImageManager images;
};

TEST_F (MeterTest, BarFollowsThePeakOnACubicDecibelLaw)
{
    struct Case
    {
        const char* what;
        float peak;
        int frame;
    };
    // The frames fit 127 * (1 + dB / 70) cubed, cut to a whole number. At -35 dB that is 0.125 *
    // 127 = 15.875, so 15; at -10 dB it is about 79.97, so 79. Peaks above full scale stay at 127,
    // and zero, negative and NaN peaks give 0.
    const Case cases[] = {
        { "full scale", 1.0f, 127 },      { "over full scale", 2.0f, 127 },    { "-35 dB", decibels (-35.0f), 15 },
        { "-10 dB", decibels (-10.0f), 79 }, { "-70 dB", decibels (-70.0f), 0 }, { "-90 dB", decibels (-90.0f), 0 },
        { "silence", 0.0f, 0 },           { "negative", -0.5f, 0 },            { "not a number", std::nanf (""), 0 },
    };
    auto* m = meter (1, 11, 10);
    EXPECT_EQ (m->getBounds(), juce::Rectangle<int> (10, 10, 7, 73));
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (KUVVUMeter::frameForLevel (c.peak), c.frame);
        // No poll is needed between this and the picture: painting shows the module's current
        // peak.
        modules.meter (11).peak = c.peak;
        EXPECT_EQ (shown (*m), std::make_pair (c.frame, false));
    }
}

TEST_F (MeterTest, ClipLightStaysUntilAClickClearsItAndItsPartner)
{
    auto* left = meter (1, 11, 100);
    auto* right = meter (2, 12, 120);
    auto* input = meter (3, 9, 140);
    left->addLinkedMeter (right);
    right->addLinkedMeter (left);
    // A null partner must do no harm to the click below.
    left->addLinkedMeter (nullptr);
    for (int id : { 9, 11, 12 })
    {
        modules.meter (id).peak = 1.0f;
        modules.meter (id).clip = true;
    }
    EXPECT_EQ (shown (*left), std::make_pair (127, true));

    TestWindow::showAtOrigin (*root);
    TestWindow::Pointer pointer;
    // Inside the left meter, which spans x 100 to 106. The right one starts at x 120, so its light
    // can go out only through the link.
    pointer.click ({ 103, 40 });

    EXPECT_FALSE (modules.meter (11).clip.load());
    EXPECT_FALSE (modules.meter (12).clip.load());
    EXPECT_TRUE (modules.meter (9).clip.load()) << "another pair keeps its light";
    EXPECT_EQ (shown (*left), std::make_pair (127, false));
    EXPECT_EQ (shown (*right), std::make_pair (127, false));
    EXPECT_EQ (shown (*input), std::make_pair (127, true));

    // The ClearClip UI event clears one meter, not its partner.
    modules.meter (11).clip = true;
    modules.meter (12).clip = true;
    // The event carries the widget's id, 2, and not the module's, 12. It takes effect when the
    // handler works through the queue.
    queue.post (UIEvent::clearClip (2));
    handler.processUIEvents();
    EXPECT_TRUE (modules.meter (11).clip.load());
    EXPECT_FALSE (modules.meter (12).clip.load());
}

TEST_F (MeterTest, AMeterWithoutItsModuleShowsSilenceAndIgnoresClicks)
{
    auto* lonely = meter (1, 13, 10); // the output chain has no module 13
    auto* unset = create<KUVVUMeter> (WidgetTypeId::vuMeter, 2, 30, 10);
    for (auto* m : { lonely, unset })
    {
        EXPECT_FALSE (m->hasSource());
        m->poll();
        m->clearClip();
        EXPECT_EQ (shown (*m), std::make_pair (0, false));
    }

    // A core that offers no module access at all.
    context.stateValues = &core;
    widgets.setContext (&factories, &bindings, context);
    auto* detached = meter (3, 11, 50);
    // Module 11 exists, but not in the core this meter was given, so its light has to survive
    // clearClip.
    modules.meter (11).clip = true;
    detached->clearClip();
    EXPECT_FALSE (detached->hasSource());
    EXPECT_TRUE (modules.meter (11).clip.load());
}

TEST_F (MeterTest, CpuMeterRisesSlowlyAndFallsFast)
{
    auto* cpu = create<KUVCPUMeter> (WidgetTypeId::cpuMeter, 1, 10, 10);
    EXPECT_EQ (cpu->getBounds(), juce::Rectangle<int> (10, 10, 47, 15));
    struct Step
    {
        float load; // percent
        int shown;
    };
    // Each step starts from the value before it, so the order matters. The values fit a tenth of
    // the distance when rising (0, 5, 9, 13) and half of it when falling (13 towards 10 gives 11).
    // A load below 1 shows 0 at once. From there 250 gives 25, so the load is not cut to 100
    // first, which would give 10.
    const Step steps[] = { { 0.5f, 0 }, { 50.0f, 5 }, { 50.0f, 9 }, { 50.0f, 13 }, { 10.0f, 11 }, { 0.9f, 0 }, { 250.0f, 25 } };
    for (const auto& s : steps)
    {
        SCOPED_TRACE (s.load);
        modules.cpuLoad = s.load;
        cpu->poll();
        EXPECT_EQ (cpu->getShownPercent(), s.shown);
    }
}

TEST_F (MeterTest, VoiceMeterShowsTheLowSixteenBits)
{
    auto* poly = create<KUVPolyMeter> (WidgetTypeId::polyMeter, 1, 10, 10);
    EXPECT_EQ (poly->getBounds(), juce::Rectangle<int> (10, 10, 48, 15));
    // 65537 is 1 in the upper half and 1 in the lower, and only the lower counts. It is read as a
    // signed number, so 0xffff is -1.
    for (const auto& [stats, count] : { std::pair<int32_t, int> { 65537, 1 }, { (8 << 16) | 3, 3 }, { 0x0000ffff, -1 }, { 0, 0 } })
    {
        modules.voiceStats = stats;
        poly->poll();
        EXPECT_EQ (poly->getShownCount(), count) << stats;
    }
}

TEST_F (MeterTest, ReadoutsDrawTheirDigitsRightAligned)
{
    auto* cpu = create<KUVCPUMeter> (WidgetTypeId::cpuMeter, 1, 10, 10);
    auto* poly = create<KUVPolyMeter> (WidgetTypeId::polyMeter, 2, 10, 30);
    modules.cpuLoad = 100.0f;
    modules.voiceStats = 7;
    cpu->poll();
    poly->poll();
    for (auto* w : std::initializer_list<Widget*> { cpu, poly })
    {
        const auto picture = w->createComponentSnapshot (w->getLocalBounds(), false);
        // The digits end at width - 2: the last pixel that differs from the plain background
        // lies just left of it.
        int rightmostDigit = -1;
        const auto plain = images.getImage (w == cpu ? KUVCPUMeter::kBackgroundImage : KUVPolyMeter::kBackgroundImage);
        for (int x = 0; x < w->getWidth(); ++x)
            for (int y = 0; y < w->getHeight(); ++y)
                if (picture.getPixelAt (x, y) != plain.getPixelAt (x, y))
                    rightmostDigit = std::max (rightmostDigit, x);
        // For the 47 pixel wide CPU meter this allows columns 41 to 44, which leaves room for
        // blank columns beside the last digit. If no digit was drawn, the -1 fails here.
        EXPECT_GE (rightmostDigit, w->getWidth() - 6);
        EXPECT_LT (rightmostDigit, w->getWidth() - 2);
    }
}
