// Several instances of the plug-in in one host, each with its editor open and idled by the
// host. They share one process, one JUCE desktop and one stack of modal windows, but an alert
// belongs to the instance that shows it: while the other instances each have one up, the
// pointer still works the editor of the instance without one, and every alert stays up.

#include "editor_host.h"
#include "product_editor_fixture.h"
#include "tests/support/time_scale.h"
#include "tools/hostkit/HostKit.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

using namespace tarvo2::hostkit;
using namespace tarvo2::testhost;

namespace
{
namespace L = EditorLayout;
namespace O = EditorLayout::VoiceOffset;

constexpr float kCoarseRate = 0.0075f; // value change per pixel of a plain knob drag

/** How many windows titled "Tarvo2" (the plug-in's alerts) are shown. */
int alertsShown()
{
    std::FILE* out = ::popen ("xdotool search --onlyvisible --name '^Tarvo2$' 2>/dev/null", "r");
    if (out == nullptr)
        return -1;
    int lines = 0;
    for (int c = 0; (c = std::fgetc (out)) != EOF;)
        lines += c == '\n' ? 1 : 0;
    ::pclose (out);
    return lines;
}

struct Instance
{
    AEffect* effect = nullptr;
    std::atomic<int> gesturesEnded { 0 };
    std::unique_ptr<EditorWindow> window;
};

class AlertsOfInstances : public ::testing::TestWithParam<int>
{
protected:
    void TearDown() override
    {
        for (auto& i : instances)
        {
            if (i->window != nullptr)
                i->window->close();
            closePlugin (i->effect);
        }
    }

    /** Makes an instance and opens its editor at (x, y) on the screen, painted. */
    Instance& open (int x, int y)
    {
        auto& i = *instances.emplace_back (std::make_unique<Instance>());
        std::string error;
        i.effect = loadPlugin (TARVO2_VST_PATH, countingGestureEnds, 44100.0f, 512, error);
        EXPECT_NE (i.effect, nullptr) << error;
        if (i.effect == nullptr)
            return i;
        i.effect->user = &i.gesturesEnded;
        i.window = std::make_unique<EditorWindow> (i.effect);
        EXPECT_TRUE (i.window->open (x, y));
        EXPECT_TRUE (i.window->waitPainted (10000));
        return i;
    }

    std::vector<std::unique_ptr<Instance>> instances;
};
} // namespace

TEST_P (AlertsOfInstances, EachBlocksOnlyItsOwnEditor)
{
    ASSERT_TRUE (XConnection::available()) << "no X display";
    const int count = GetParam();
    // The others below and to the right; the one without an alert on top, at the screen's top
    // left, where the alerts (centred on the screen) leave its first voice's knobs free.
    for (int n = 0; n < count - 1; ++n)
        open (420 + 30 * n, 420 + 30 * n);
    auto& free = open (0, 0);
    for (const auto& i : instances)
        ASSERT_NE (i->effect, nullptr);

    // A sample rate each of the others refuses: each shows its alert at once.
    for (int n = 0; n < count - 1; ++n)
        dispatch (instances[(size_t) n]->effect, effSetSampleRate, 0, 0, nullptr, 1000000.0f);
    // An alert is modal, for its own instance, from before its window maps (JUCE enters the modal
    // state, then shows the window): once all are shown, the drag below meets them all.
    ASSERT_TRUE (eventually ([&] { return alertsShown() == count - 1; }, 10000)) << alertsShown() << " alerts up";

    // A plain drag on the free instance's Feedback knob reaches it.
    const auto knob = areaOf (L::voicePanel (1) + O::feedback);
    const int parameter = parameterOf (L::voicePanel (1) + O::feedback);
    const float before = free.effect->getParameter (free.effect, parameter);
    const int endsBefore = free.gesturesEnded.load();
    free.window->drag (knob.x + 24, knob.y + 24, knob.x + 24, knob.y + 24 - 20);
    EXPECT_TRUE (eventually ([&] { return free.gesturesEnded.load() > endsBefore; }, 3000))
        << "the drag never reached the editor of the instance without an alert";
    EXPECT_NEAR (free.effect->getParameter (free.effect, parameter), before + 20 * kCoarseRate, kCoarseRate);

    // The alerts are still up, each for its own instance.
    EXPECT_EQ (alertsShown(), count - 1);
}

INSTANTIATE_TEST_SUITE_P (Instances, AlertsOfInstances, ::testing::Values (2, 4),
                          [] (const ::testing::TestParamInfo<int>& info) { return std::to_string (info.param) + "Instances"; });
