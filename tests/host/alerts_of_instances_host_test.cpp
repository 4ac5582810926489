// Several instances of the plug-in in one host, each with its editor open and idled by the
// host. They share one process, one JUCE desktop and one stack of modal windows, but an alert
// belongs to the instance that shows it: while the other instances each have one up, the
// pointer still works the editor of the instance without one, and every alert stays up. And
// closing one instance's editor, or the whole instance, ends only that instance's alerts: the
// others' alerts, dialogs (with what the user typed into them) and menus stay up.

#include "editor_host.h"
#include "product_editor_fixture.h"
#include "tests/support/time_scale.h"
#include "tools/hostkit/HostKit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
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

class InstancesInHost : public ::testing::Test
{
protected:
    void TearDown() override
    {
        // A dialog or menu still up keeps the idle call it runs in (any instance's) in its modal
        // loop: every editor's close comes first, which ends it.
        for (auto& i : instances)
            if (i->window != nullptr && i->window->isOpen())
                dispatch (i->effect, effEditClose);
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

class AlertsOfInstances : public InstancesInHost, public ::testing::WithParamInterface<int>
{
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

namespace
{
/** What an instance other than the closed one has up when the host closes that one. */
enum class Up
{
    alert,  // a refused sample rate's alert, shown without a modal loop
    dialog, // the Save Partset name dialog, in its modal loop, with a name half typed
    menu    // the Options menu, in its modal loop (inside the dialog's, when both are up)
};

struct CloseCase
{
    const char* name;
    // Instances 1, 2, ..., each opened on top of the one before (a dialog's last, whose editor
    // shows whole); instance 0, with an alert of its own, is closed.
    std::vector<Up> others;
    bool wholeInstance;     // effClose with the editor open, else effEditClose
};

[[maybe_unused]] void PrintTo (const CloseCase& c, std::ostream* os) { *os << c.name; }

/** Sends an input and waits until it has been taken, sending it again while it has not, at most
    three times, each given 10 s (times the machine's time scale): on a loaded machine a click
    or key now and then goes astray. A resend is said in the test's output. */
template <typename Send, typename Taken>
void sendUntilTaken (Send send, Taken taken, const char* what)
{
    for (int attempt = 0; attempt < 3 && ! taken(); ++attempt)
    {
        if (attempt > 0)
            std::printf ("%s was not taken; sending it again\n", what);
        send();
        eventually (taken, 10000);
    }
    EXPECT_TRUE (taken()) << what << " was not taken, sent three times";
}

/** The text in the name dialog's field, as its columns of dark pixels (one character a row, '#'
    for dark), from the first dark column to the last: in the rows where the field's white shows
    at 60 % of the dialog's width, right of any name typed here. A column dark over more than half
    of those rows is no letter's: the caret (it blinks), or the dialog left of the field; it counts
    as blank. A selection's highlight does not change it: the text on it is dark as well. */
std::vector<std::string> nameColumns (const Screenshot& dialog)
{
    const int probe = dialog.width * 6 / 10;
    std::vector<int> rows;
    for (int y = 0; y < dialog.height; ++y)
        if (const auto p = dialog.at (probe, y); p.r >= 240 && p.g >= 240 && p.b >= 240)
            rows.push_back (y);
    // The field is one white band, 20 rows high: anything else (another window over the
    // dialog's place on the screen) shows no name.
    if (rows.size() < 16 || rows.back() - rows.front() + 1 != (int) rows.size())
        return {};
    std::vector<std::string> columns;
    for (int x = dialog.width / 5; x < probe; ++x)
    {
        std::string column;
        for (const int y : rows)
        {
            const auto p = dialog.at (x, y);
            column += std::max ({ p.r, p.g, p.b }) < 80 ? '#' : '.';
        }
        if (2 * std::count (column.begin(), column.end(), '#') > (long) column.size())
            column.assign (column.size(), '.');
        columns.push_back (column);
    }
    const auto dark = [] (const std::string& c) { return c.find ('#') != std::string::npos; };
    const auto first = std::find_if (columns.begin(), columns.end(), dark);
    const auto last = std::find_if (columns.rbegin(), columns.rend(), dark).base();
    return first < last ? std::vector<std::string> (first, last) : std::vector<std::string>();
}

/** Whether the field shows the text before, followed by at least `more` columns of more text
    (the last two columns of the text before, which the caret's edge may touch, are let differ). */
bool nameFollows (const std::vector<std::string>& before, const std::vector<std::string>& now, size_t more)
{
    const size_t kept = before.size() > 2 ? before.size() - 2 : 0;
    return kept > 0 && now.size() >= before.size() + more && std::equal (before.begin(), before.begin() + (long) kept, now.begin());
}

class ClosingOneInstance : public InstancesInHost, public ::testing::WithParamInterface<CloseCase>
{
};

/** Each editor opens this much lower than the one before, on top of it: the top bars, where
    the buttons are, stay uncovered. The dialog and the alerts open at the screen's centre. */
constexpr int kEditorStep = 40;
/** The name dialog's title. */
constexpr const char* kDialog = "Save Partset";

bool nameDialogUp() { return ! EditorWindow::grabTopLevel (kDialog).empty(); }

/** Opens the Save Partset name dialog from the instance's editor and types "Half" into it: the
    dialog's picture with the name half typed, once a letter of it shows (on a busy machine the
    rest may follow later; the caret's blink alone is no letter). */
Screenshot openTheNameDialogAndTypeHalf (Instance& instance)
{
    const auto save = areaOf (L::voicePanel (1) + O::partsetSave);
    sendUntilTaken ([&] { instance.window->click (save.centreX(), save.centreY()); }, nameDialogUp,
                    "the click on Save");
    EditorWindow::settle();
    Screenshot typed;
    sendUntilTaken ([&] { instance.window->type ("Half"); },
                    [&] {
                        typed = EditorWindow::grabTopLevel (kDialog);
                        return ! typed.empty() && ! nameColumns (typed).empty();
                    },
                    "the name typed into the dialog");
    return typed;
}
} // namespace

TEST_P (ClosingOneInstance, EndsOnlyItsOwnWindows)
{
    ASSERT_TRUE (XConnection::available()) << "no X display";
    const auto& c = GetParam();
    const int count = 1 + (int) c.others.size();
    for (int n = 0; n < count; ++n)
        open (0, kEditorStep * n);
    for (const auto& i : instances)
        ASSERT_NE (i->effect, nullptr);
    auto& closed = *instances[0];
    const auto other = [&] (Up up) -> Instance* {
        for (size_t n = 0; n < c.others.size(); ++n)
            if (c.others[n] == up)
                return instances[n + 1].get();
        return nullptr;
    };
    const auto has = [&] (Up up) { return other (up) != nullptr; };

    // The alerts: the closed instance's and the others'.
    int alerts = 1;
    dispatch (closed.effect, effSetSampleRate, 0, 0, nullptr, 1000000.0f);
    for (size_t n = 0; n < c.others.size(); ++n)
        if (c.others[n] == Up::alert)
        {
            dispatch (instances[n + 1]->effect, effSetSampleRate, 0, 0, nullptr, 1000000.0f);
            ++alerts;
        }
    ASSERT_TRUE (eventually ([&] { return alertsShown() == alerts; }, 10000)) << alertsShown() << " alerts up";

    // The dialog and the menu are opened while only the closed instance's editor is idled: their
    // modal loops run inside its idle call, where a close finds them hardest to leave up.
    const bool modalLoop = has (Up::dialog) || has (Up::menu);
    for (size_t n = 1; n < instances.size(); ++n)
        instances[n]->window->pauseIdle (modalLoop);

    // The Save Partset dialog of the topmost editor, and a name half typed into it.
    Screenshot typed;
    if (auto* i = other (Up::dialog))
    {
        typed = openTheNameDialogAndTypeHalf (*i);
    }
    // The menu last: a press anywhere else would dismiss it.
    if (auto* i = other (Up::menu))
        sendUntilTaken ([&] { i->window->click (Frame::optionsButtonX, Frame::menuButtonY); },
                        [] { return EditorWindow::popupShown(); }, "the click on Options");
    if (has (Up::menu))
        ASSERT_TRUE (EditorWindow::menuReady());

    for (size_t n = 1; n < instances.size(); ++n)
        instances[n]->window->pauseIdle (false);

    // The host's main thread closes while the idle calls go on (JUCE's messages are all
    // editors', so the others' modal loops run inside the closed instance's idle call, which is
    // still under way). The close returns at once: it waits for no answer of the user's.
    std::atomic<bool> returned { false };
    std::thread closer ([&] {
        if (! c.wholeInstance)
            dispatch (closed.effect, effEditClose);
        else if (modalLoop)
            closed.window->closeBesideIdleCall ([&] { closePlugin (closed.effect); });
        else
            closed.window->closeWith ([&] { closePlugin (closed.effect); });
        returned = true;
    });
    const bool prompt = eventually ([&] { return returned.load(); }, 1000);
    EXPECT_TRUE (prompt) << (c.wholeInstance ? "effClose" : "effEditClose")
                         << " waited for the other instance's modal loop to be answered";
    if (! prompt)
    {
        // Answered, so that the close returns and the test ends.
        while (! returned)
        {
            runProgram ({ "xdotool", "key", "Escape" });
            eventually ([&] { return returned.load(); }, 1000);
        }
        closer.join();
        if (c.wholeInstance)
            closed.effect = nullptr;
        return;
    }
    closer.join();
    if (c.wholeInstance)
        closed.effect = nullptr;

    // The closed instance's alert went; everything of the others' is still up as it was.
    EXPECT_TRUE (eventually ([&] { return alertsShown() == alerts - 1; }, 5000))
        << alertsShown() << " alerts up of " << alerts - 1 << " left";
    EditorWindow::settle (500); // what a wrong close would take down goes within this
    EXPECT_EQ (alertsShown(), alerts - 1) << "another instance's alert went with the closed one's";
    if (has (Up::dialog))
    {
        ASSERT_TRUE (nameDialogUp()) << "the other instance's name dialog went";
        // The closed instance's windows going uncovers the dialog, and the window order is put
        // back: the dialog shows the name typed (and any of it that came later) once it has
        // painted again.
        Screenshot now;
        const bool asItWas = eventually ([&] {
            now = EditorWindow::grabTopLevel (kDialog);
            return ! now.empty() && nameFollows (nameColumns (typed), nameColumns (now), 0);
        });
        const auto stem = ::testing::TempDir() + "closing_one_" + c.name;
        if (! asItWas)
        {
            typed.savePng (stem + "_typed.png");
            now.savePng (stem + "_after.png");
        }
        EXPECT_TRUE (asItWas) << "the dialog changed: the name half typed into it was lost (before and after: "
                              << stem << "_typed.png, _after.png)";
    }
    if (has (Up::menu))
        EXPECT_TRUE (EditorWindow::popupShown()) << "the other instance's menu went";

    // And they still answer the user: the menu goes with Escape, the dialog takes more of the name.
    if (has (Up::menu))
    {
        runProgram ({ "xdotool", "key", "Escape" });
        EXPECT_TRUE (EditorWindow::popupsGone());
    }
    if (has (Up::dialog))
    {
        auto* i = other (Up::dialog);
        const auto half = nameColumns (typed);
        ASSERT_GT (half.size(), 10u) << "no name shows in the dialog";
        Screenshot more;
        sendUntilTaken ([&] { i->window->type ("Typed"); },
                        [&] {
                            more = EditorWindow::grabTopLevel (kDialog);
                            return ! more.empty() && nameFollows (half, nameColumns (more), 20);
                        },
                        "more of the name, after the half typed");
        // Escape answers it, and its loop unwinds out of the idle call it runs in.
        runProgram ({ "xdotool", "key", "Escape" });
        EXPECT_TRUE (eventually ([] { return EditorWindow::grabTopLevel (kDialog).empty(); }, 10000));
    }
}

namespace
{
std::vector<CloseCase> closeCases()
{
    static const struct
    {
        const char* name;
        std::vector<Up> others;
    } setups[] = {
        { "TwoInstances_OtherHasAnAlert", { Up::alert } },
        { "TwoInstances_OtherHasADialog", { Up::dialog } },
        { "TwoInstances_OtherHasAMenu", { Up::menu } },
        { "FourInstances_OthersHaveAlerts", { Up::alert, Up::alert, Up::alert } },
        { "FourInstances_OthersHaveAlertsAndAMenu", { Up::alert, Up::alert, Up::menu } },
        { "FourInstances_OthersHaveAlertsAndADialog", { Up::alert, Up::alert, Up::dialog } },
        // The menu opens inside the dialog's modal loop, in another instance's editor; once it
        // has gone, the dialog takes the keys again.
        { "FourInstances_OthersHaveAnAlertAMenuAndADialog", { Up::alert, Up::menu, Up::dialog } },
    };
    static std::vector<std::string> names;
    std::vector<CloseCase> cases;
    for (const auto& s : setups)
        for (const bool whole : { false, true })
        {
            names.push_back (std::string (s.name) + (whole ? "_CloseInstance" : "_CloseEditor"));
            cases.push_back ({ nullptr, s.others, whole });
        }
    for (size_t i = 0; i < cases.size(); ++i)
        cases[i].name = names[i].c_str();
    return cases;
}
} // namespace

INSTANTIATE_TEST_SUITE_P (Instances, ClosingOneInstance, ::testing::ValuesIn (closeCases()),
                          [] (const ::testing::TestParamInfo<CloseCase>& info) { return std::string (info.param.name); });


// One instance's name dialog is up, with a name half typed, when the user opens another
// instance's Options menu: the menu's modal loop runs inside the dialog's. The menu works, and
// once it has gone the dialog takes keys again, with its name as it was, and answers Escape.
TEST_F (InstancesInHost, MenuOfAnotherInstanceOverADialog)
{
    ASSERT_TRUE (XConnection::available()) << "no X display";
    // The dialog's editor on top of the menu's, whose top bar (the Options button) stays uncovered.
    auto& withMenu = open (0, 0);
    auto& withDialog = open (0, kEditorStep);
    ASSERT_NE (withDialog.effect, nullptr);
    ASSERT_NE (withMenu.effect, nullptr);

    const auto typed = openTheNameDialogAndTypeHalf (withDialog);

    sendUntilTaken ([&] { withMenu.window->click (Frame::optionsButtonX, Frame::menuButtonY); },
                    [] { return EditorWindow::popupShown(); }, "the click on Options");
    ASSERT_TRUE (EditorWindow::menuReady());
    runProgram ({ "xdotool", "key", "Escape" });
    ASSERT_TRUE (EditorWindow::popupsGone()) << "the menu did not answer Escape";
    ASSERT_TRUE (nameDialogUp()) << "the dialog went with the menu";

    // More of the name follows what was typed before ("Typed" in place of a selected "Half" would
    // be about as wide as it).
    const auto half = nameColumns (typed);
    ASSERT_GT (half.size(), 10u) << "no name shows in the dialog";
    Screenshot more;
    sendUntilTaken ([&] { withDialog.window->type ("Typed"); },
                    [&] {
                        more = EditorWindow::grabTopLevel (kDialog);
                        return ! more.empty() && nameFollows (half, nameColumns (more), 20);
                    },
                    "more of the name, after the half typed");
    runProgram ({ "xdotool", "key", "Escape" });
    EXPECT_TRUE (eventually ([&] { return ! nameDialogUp(); }, 10000)) << "the dialog did not answer Escape";
}
