// The host hears that the plug-in's display changed, by the number VST 2.4 hosts know the notice
// by, whenever the program changes: stepped with the editor's arrow, or loaded from a state the
// host keeps. The host then reads the program name again, as hosts do for their own display of
// it, and shows the new one. (A preset picked in the editor's browser: the browser's own test.)

#include "display_notices.h"
#include "product_editor_fixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace tarvo2::testhost;
namespace hostkit = tarvo2::hostkit;

TEST (DisplayNoticeInHost, TheHostShowsTheNewProgramNameAfterEachChange)
{
    ASSERT_TRUE (XConnection::available()) << "no X display";
    struct Case
    {
        const char* what;
        std::function<void (AEffect*, EditorWindow&)> change;
    };
    const Case cases[] = {
        { "the editor's next-program arrow",
          [] (AEffect*, EditorWindow& window) { window.click (Frame::nextProgramX, Frame::programArrowY); } },
        { "a state the host loads",
          [] (AEffect* effect, EditorWindow&) {
              hostkit::setChunk (effect, hostkit::chunkOf ("<Program Version=\"2\" Application=\"Tarvo2\" Name=\"Kept\" "
                                                           "Author=\"\" Notes=\"\" Tags=\"\"><Parameters/></Program>"));
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        std::string error;
        AEffect* effect = hostkit::loadPlugin (TARVO2_VST_PATH, DisplayNotices::callback, 44100.0f, 512, error);
        ASSERT_NE (effect, nullptr) << error;
        EditorWindow window (effect);
        ASSERT_TRUE (window.open());
        window.capture(); // the editor painted: what the load and the opening had to tell is told
        const auto before = hostkit::dispatchText (effect, effGetProgramName);
        DisplayNotices::follow (effect);

        c.change (effect, window);
        EXPECT_TRUE (eventually ([&] { return hostkit::dispatchText (effect, effGetProgramName) != before; }))
            << "the program stayed " << before;
        const auto now = hostkit::dispatchText (effect, effGetProgramName);
        EXPECT_TRUE (eventually ([&] { return DisplayNotices::nameShown() == now; }))
            << "the host shows \"" << DisplayNotices::nameShown() << "\" after " << DisplayNotices::notices()
            << " notices, the plug-in has " << now;

        window.close();
        hostkit::closePlugin (effect);
    }
}
