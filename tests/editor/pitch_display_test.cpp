// The pitch display: note names and tuning-ring frames, the hold after the pitch is lost, and
// what it draws (the ring frame and the name band), read from a fake pitch-guess estimate.

#include "editor/toolkit/ImageManager.h"
#include "tests/support/time_scale.h"
#include "editor/toolkit/ToolkitImages.h"
#include "editor/widgets/DisplayWidgets.h"
#include "editor/widgets/PitchDisplay.h"
#include "tests/editor/module_core.h"
#include "tests/editor/toolkit_fixture.h"
#include "core/PluginCore.h"
#include "processor/ParameterTable.h"
#include "tests/core/temp_home.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

namespace
{
/** Frame f of the test ring is filled with red f x 4, so a pixel names the frame drawn. */
juce::Image makeRing()
{
    juce::Image ring (juce::Image::ARGB, 48 * 64, 48, true);
    juce::Graphics g (ring);
    for (int f = 0; f < 64; ++f)
    {
        g.setColour (juce::Colour ((juce::uint8) (f * 4), 0, 0));
        g.fillRect (48 * f, 0, 48, 48);
    }
    return ring;
}
} // namespace

class PitchDisplayTest : public ToolkitTest
{
protected:
    PitchDisplayTest()
    {
        ToolkitImages::registerBaseImages (images);
        images.addImage (makeRing(), PitchDisplay::kRingImage);
        context.images = &images;
        context.stateValues = &modules;
        registerDisplayWidgets (factories);
        widgets.setContext (&factories, &bindings, context);
        display = dynamic_cast<PitchDisplay*> (
            widgets.createWidget (kRootId, WidgetTypeId::pitchDisplay, 300, kNone, 5, 5, 1, 1, true));
    }
    ~PitchDisplayTest() override { root.reset(); }

    /** Paints the display as the screen would and returns the picture. */
    juce::Image render() { return display->createComponentSnapshot (display->getLocalBounds(), false); }

    /** The frame the picture shows, from its red channel. */
    static int frameShown (const juce::Image& picture) { return picture.getPixelAt (24, 24).getRed() / 4; }

    /** Whether the name band holds any glyph pixel. */
    static bool nameShown (const juce::Image& picture)
    {
        for (int y = 48; y < 60; ++y)
            for (int x = 0; x < 48; ++x)
                if (picture.getPixelAt (x, y).getAlpha() > 0)
                    return true;
        return false;
    }

    ModuleCore modules;
    ImageManager images;
    PitchDisplay* display = nullptr;
};

TEST_F (PitchDisplayTest, NamesTheNearestNoteAndHowFarOffItIs)
{
    struct Case
    {
        float pitch;
        const char* name;
        int frame;
    };
    const Case cases[] = { { 69.0f, "A", 32 },  { 60.3f, "C", 51 }, { 60.7f, "C#", 12 }, { 60.5f, "C#", 0 },
                           { 71.49f, "B", 63 }, { 72.0f, "C", 32 }, { 0.0f, "", 32 },    { -3.0f, "", 32 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.pitch);
        EXPECT_EQ (PitchDisplay::noteName (c.pitch), c.name);
        EXPECT_EQ (PitchDisplay::ringFrame (c.pitch), c.frame);

        // The widget draws the same: fresh each time, so the hold does not hide a silent case.
        modules.estimate = c.pitch;
        for (int i = 0; i <= PitchDisplay::kHoldPolls; ++i)
            display->poll();
        const auto picture = render();
        EXPECT_EQ (frameShown (picture), c.frame);
        EXPECT_EQ (nameShown (picture), c.name[0] != 0);
    }
}

TEST_F (PitchDisplayTest, HoldsTheLastNoteForSixtySilentPolls)
{
    EXPECT_EQ (display->getBounds(), juce::Rectangle<int> (5, 5, 48, 60));
    modules.estimate = 60.3f;
    display->poll();
    render();
    EXPECT_FLOAT_EQ (display->getDrawnPitch(), 60.3f);

    // A change of 3e-5 is no change.
    modules.estimate = 60.30003f;
    display->poll();
    render();
    EXPECT_FLOAT_EQ (display->getDrawnPitch(), 60.3f);

    modules.estimate = 0.0f;
    for (int i = 0; i < PitchDisplay::kHoldPolls; ++i)
        display->poll();
    auto picture = render();
    EXPECT_FLOAT_EQ (display->getDrawnPitch(), 60.3f) << "held through 60 silent polls";
    EXPECT_EQ (frameShown (picture), 51);
    EXPECT_TRUE (nameShown (picture));

    display->poll();
    picture = render();
    EXPECT_FLOAT_EQ (display->getDrawnPitch(), 0.0f) << "cleared at the 61st";
    EXPECT_EQ (frameShown (picture), 32);
    EXPECT_FALSE (nameShown (picture));

    // A pitch found again shows at once and restarts the count.
    modules.estimate = 69.0f;
    display->poll();
    render();
    EXPECT_FLOAT_EQ (display->getDrawnPitch(), 69.0f);
}

TEST_F (PitchDisplayTest, AGraphWithoutThePitchGuessShowsNothingAndFindsItLater)
{
    modules.pitchGuessPresent = false;
    modules.estimate = 69.0f;
    EXPECT_FALSE (display->hasSource());
    for (int i = 0; i <= PitchDisplay::kHoldPolls; ++i)
        display->poll();
    EXPECT_FALSE (nameShown (render()));

    // The module is asked for at every read, never kept: one that appears is read at once.
    modules.pitchGuessPresent = true;
    display->poll();
    EXPECT_TRUE (nameShown (render()));
    EXPECT_FLOAT_EQ (display->getDrawnPitch(), 69.0f);

    // A core that offers no module access at all.
    context.stateValues = &core;
    display->setContext (context);
    EXPECT_FALSE (display->hasSource());
    EXPECT_FLOAT_EQ (display->readEstimate(), 0.0f);
}

// The plug-in's own pitch guess, tracking a tone on a host's audio thread while the display reads
// it on the message thread as the editor's timer does. Both sides are atomic: run under
// ThreadSanitizer as well.
TEST_F (PitchDisplayTest, ReadsTheTrackedNoteWhileTheAudioThreadWritesIt)
{
    const auto home = TempHome::makeFolder ("pitch_display_core");
    SharedPreferencesFile::setLocations ({ home.getChildFile ("plugin"), home.getChildFile (".Vesker/Tarvo2.xml"),
                                           home.getChildFile ("all/.Vesker/Tarvo2.xml") });
    float seen = 0.0f;
    {
        PluginCore plugin;
        plugin.prepareToPlay (44100.0, 256);
        // The tracker runs while a voice shifts in key.
        plugin.setParameter (ParameterIndex::On1, 1.0f);
        plugin.setParameter (ParameterIndex::ShiftMode1, 2.5f / 3.0f);
        context.stateValues = &plugin;
        display->setContext (context);
        ASSERT_TRUE (display->hasSource());

        std::atomic<bool> playing { true };
        std::thread audio ([&]
                           {
                               juce::AudioBuffer<float> buffer (2, 256);
                               juce::MidiBuffer midi;
                               for (int b = 0; playing; ++b)
                               {
                                   for (int ch = 0; ch < 2; ++ch)
                                       for (int i = 0; i < 256; ++i)
                                           buffer.setSample (ch, i, 0.4f * (float) std::sin (2.0 * M_PI * 440.0 * (b * 256 + i) / 44100.0));
                                   const juce::ScopedLock sl (plugin.getCallbackLock());
                                   plugin.processBlock (buffer, midi);
                               }
                           });
        const auto until = std::chrono::steady_clock::now() + tarvo2::test::scaled (std::chrono::seconds (10));
        while (std::abs (seen - 69.0f) > 0.1f && std::chrono::steady_clock::now() < until)
        {
            display->poll();
            seen = display->readEstimate();
            std::this_thread::sleep_for (std::chrono::milliseconds (2)); // the step between two looks, inside the wait
        }
        // The editor's timer goes on reading while the audio goes on.
        for (int i = 0; i < 200; ++i)
            display->poll();
        playing = false;
        audio.join();
        context.stateValues = &modules;
        display->setContext (context);
    }
    SharedPreferencesFile::resetLocations();
    EXPECT_NEAR (seen, 69.0f, 0.1f) << "a 440 Hz tone is the A above middle C";
}
