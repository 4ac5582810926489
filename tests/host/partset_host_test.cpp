// The partset browser inside the test host, as a user meets it: voice 2's partset button in the
// product editor opens the browser, a click on a partset loads it, OK keeps it; the voice's
// parameters are read back through the host.
//
// Needs the product editor (voice panels and their partset buttons) and the core's command
// 100030: without them the browser never opens and the test fails saying so.

#include "editor/layout/EditorLayout.h"
#include "editor_host.h"
#include "processor/ParameterTable.h"
#include "tools/hostkit/HostKit.h"

#include <gtest/gtest.h>

#include <cmath>

#ifndef TARVO2_VST_PATH
 #error "TARVO2_VST_PATH must name the built VST .so"
#endif

using namespace tarvo2::testhost;

namespace
{
// Where the voice browser sits in the editor, and its rows: the tree starts 10 pixels in, and
// each row (the kind's caption first) is 16 pixels high.
constexpr int browserX = 445, browserY = 95;
constexpr int rowCentreY (int row) { return browserY + 10 + 16 * row + 8; }
constexpr int kVisibleVoice = ParameterIndex::VisibleVoice;
constexpr int kDelayTime2 = ParameterIndex::DelayTime2, kPan2 = ParameterIndex::Pan2;
} // namespace

TEST (PartsetBrowserInHost, VoiceTwosPartsetButtonOpensTheBrowserAndAClickedPartsetLoads)
{
    ASSERT_TRUE (XConnection::available()) << "no X display";
    std::string error;
    AEffect* effect = tarvo2::hostkit::loadPlugin (TARVO2_VST_PATH, tarvo2::hostkit::versionOnlyCallback, 44100.0f, 512, error);
    ASSERT_NE (effect, nullptr) << error;
    effect->setParameter (effect, kVisibleVoice, 0.25f); // the editor shows voice 2

    {
        EditorWindow window (effect);
        ASSERT_TRUE (window.open());
        // A click before the editor's window is mapped and painted would miss the button.
        ASSERT_TRUE (window.waitPainted()) << "the editor never painted";

        int x = 0, y = 0, w = 0, h = 0;
        const int button = EditorLayout::voicePanel (2) + EditorLayout::VoiceOffset::partsetOpen;
        const auto* row = EditorLayout::find (button);
        ASSERT_NE (row, nullptr);
        EditorLayout::positionInEditor (button, x, y);
        EditorLayout::sizeOnScreen (*row, w, h);
        window.click (x + w / 2, y + h / 2);

        const Rgb panel { 0x48, 0x48, 0x48 };
        const bool opened = eventually ([&] { return window.grab().at (browserX + 7, browserY + 150) == panel; }, 5000);
        ASSERT_TRUE (opened) << "the partset browser did not open: voice 2's partset button (widget "
                             << button << ") needs the product editor, and command 100030 the core's dispatch";

        // Row 2 is the second factory voice partset, "Dotted Eighth Echo".
        window.click (browserX + 70, rowCentreY (2));
        EXPECT_TRUE (eventually (
            [&] { return std::abs (effect->getParameter (effect, kDelayTime2) - 0.433012694f) < 1e-6f; }, 5000))
            << "delay time of voice 2: " << effect->getParameter (effect, kDelayTime2);
        // Row 3, "Eighth Echo Left", pans voice 2 to the left.
        window.click (browserX + 70, rowCentreY (3));
        EXPECT_TRUE (eventually (
            [&] { return std::abs (effect->getParameter (effect, kPan2) - 0.150000006f) < 1e-6f; }, 5000))
            << "pan of voice 2: " << effect->getParameter (effect, kPan2);
        window.capture().savePng (::testing::TempDir() + "partset_browser_voice2.png");

        window.click (browserX + 91 + 35, browserY + 259 + 10); // OK
        EXPECT_TRUE (eventually ([&] { return window.grab().at (browserX + 7, browserY + 150) != panel; }, 5000))
            << "the browser stayed open";
        EXPECT_NEAR (effect->getParameter (effect, kPan2), 0.150000006f, 1e-6f);
        window.close();
    }
    tarvo2::hostkit::closePlugin (effect);
}
