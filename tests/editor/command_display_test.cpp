// Command buttons (clicked with the mouse under the test's X server), the undo and redo buttons,
// partset buttons, containers, labels, the program name and the parameter display.

#include "editor/toolkit/BitmapText.h"
#include "editor/toolkit/UIEventHandler.h"
#include "editor/toolkit/UIEventQueue.h"
#include "editor/widgets/KUVCommand.h"
#include "editor/widgets/KUVLabel.h"
#include "editor/widgets/KUVProgramName.h"
#include "editor/widgets/ParamDisplayWidget.h"
#include "editor/widgets/PartsetOpen.h"
#include "editor/widgets/PartsetSave.h"
#include "editor/widgets/UndoRedoButton.h"
#include "tests/editor/controls_fixture.h"
#include "tests/editor/test_window.h"

namespace
{
// The result compares directly with core.calls, so both the order and the number of recorded calls
// count.
std::vector<std::string> strings (std::initializer_list<const char*> list) { return { list.begin(), list.end() }; }

// Expected colours come from the registered picture itself, so a test checks which picture was
// drawn without fixing its colours here.
juce::Colour imagePixel (ImageManager& images, int id, int x, int y) { return images.getImage (id).getPixelAt (x, y); }
} // namespace

class CommandTest : public ControlsTest
{
protected:
    CommandTest()
    {
        // With the root at the screen's origin, screen coordinates equal root coordinates, so a
        // widget placed at (50, 50) is hit by a press at (60, 60).
        TestWindow::showAtOrigin (*root);
    }
    // This runs before the fixture's members are destroyed, so the window leaves the screen while
    // the root, the manager and the core still exist.
    ~CommandTest() override { root->removeFromDesktop(); }

    /** Presses at (x, y) on the screen, moves to (toX, toY), releases. */
    void pressAndRelease (int x, int y, int toX, int toY) { pointer.drag ({ x, y }, { { toX, toY } }); }

    template <class W>
    W* place (int type, int id, int x, int y, int width, int height, int parameter = -1)
    {
        auto* w = make<W> (type, id, parameter, x, y, width, height);
        // Calls recorded while the widget was being made are dropped, and so are earlier ones:
        // check the calls of one step before placing the next widget.
        core.calls.clear();
        return w;
    }

    TestWindow::Pointer pointer;
};

TEST_F (CommandTest, CommandButtonSendsItsIdOnlyWhenReleasedOverIt)
{
    auto* b = place<KUVCommand> (WidgetTypeId::command, 100020, 50, 50, 30, 20);
    // The order is rest, pressed, hovered, as the picture test below shows.
    b->setImages (10086, 10087, 10088);

    // The button covers x 50 to 79 and y 50 to 69, so the release at (62, 61) is still over it and
    // the small move does not spoil the click.
    pressAndRelease (60, 60, 62, 61);
    EXPECT_EQ (core.calls, strings ({ "command 100020 0" }));

    core.calls.clear();
    pressAndRelease (60, 60, 200, 200);
    EXPECT_TRUE (core.calls.empty());
    EXPECT_FALSE (b->isPressed());

    // The partset buttons send their own command with their kind instead.
    auto* open = place<PartsetOpen> (WidgetTypeId::partsetOpen, 20100, 100, 50, 30, 20);
    // The kind comes back as the second number of the command, here "100030 3".
    open->setPartsetKind (3);
    auto* save = place<PartsetSave> (WidgetTypeId::partsetSave, 20101, 140, 50, 30, 20);
    save->setPartsetKind (2);
    pressAndRelease (110, 60, 110, 60);
    pressAndRelease (150, 60, 150, 60);
    // This drag starts on the save button but ends at y = 120, below its last row at 69, so three
    // gestures give two commands.
    pressAndRelease (150, 60, 150, 120);
    EXPECT_EQ (core.calls, strings ({ "command 100030 3", "command 100031 2" }));
}

TEST_F (CommandTest, CommandButtonPictures)
{
    auto* b = place<KUVCommand> (WidgetTypeId::command, 100020, 50, 50, 21, 20);
    // Without images nothing is drawn.
    EXPECT_EQ (render (*b).getPixelAt (10, 10).getAlpha(), 0);

    // Ids of 0 (or without a picture) show as a cyan fill.
    b->setImages (0, 0, 0);
    // Setting ids of 0 differs from setting none: the button now paints, with the fill standing in
    // for the picture.
    EXPECT_EQ (render (*b).getPixelAt (10, 10), juce::Colour (0xff00ffff));
    b->setImages (10016, 0, 0); // left unregistered
    EXPECT_EQ (render (*b).getPixelAt (10, 10), juce::Colour (0xff00ffff));

    b->setImages (10086, 10087, 10088);
    const juce::Point<int> p (10, 10);
    EXPECT_EQ (render (*b).getPixelAt (10, 10), imagePixel (images, 10086, 10, 10));
    // The handlers are called directly, so hover and press change in a fixed order without the
    // real pointer.
    b->mouseEnter (mouseAt (*b, p, p));
    EXPECT_EQ (render (*b).getPixelAt (10, 10), imagePixel (images, 10088, 10, 10));
    b->mouseDown (mouseAt (*b, p, p));
    EXPECT_EQ (render (*b).getPixelAt (10, 10), imagePixel (images, 10087, 10, 10)); // pressed wins
    // Leaving while pressed clears the press and the hover together, so the rest picture returns.
    b->mouseExit (mouseAt (*b, p, p));
    EXPECT_FALSE (b->isPressed());
    EXPECT_EQ (render (*b).getPixelAt (10, 10), imagePixel (images, 10086, 10, 10));
}

TEST_F (CommandTest, UndoAndRedoButtonsFollowTheHistory)
{
    // A size of 0 by 0 lets the button take its own size, checked on the redo button as 21 x 20.
    auto* undo = place<UndoRedoButton> (WidgetTypeId::undoRedoButton, 100012, 50, 50, 0, 0);
    undo->setUndo (true);
    auto* redo = place<UndoRedoButton> (WidgetTypeId::undoRedoButton, 100013, 80, 50, 0, 0);
    redo->setUndo (false);
    EXPECT_EQ (redo->getBounds(), juce::Rectangle<int> (80, 50, 21, 20));
    EXPECT_TRUE (redo->wantsPoll());

    // The history is still empty, so this poll brings up the pictures for "nothing to undo" and
    // "nothing to redo".
    widgets.pollWidgets();
    EXPECT_EQ (undo->currentImage(), 10087);
    EXPECT_EQ (redo->currentImage(), 10090);

    // One step in the history, undone with the undo button.
    ParameterChangeSet changes (1);
    changes.addParameter (3);
    changes.beginGesture();
    changes.setValue (3, 0.5f);
    // Recording makes a step available in the core, but the button takes its picture from the poll
    // that follows.
    core.recordChange (changes, false);
    widgets.pollWidgets();
    EXPECT_EQ (undo->currentImage(), 10086);
    EXPECT_EQ (render (*undo).getPixelAt (10, 10), imagePixel (images, 10086, 10, 10));

    // Both points lie inside the undo button, which covers x 50 to 70 and y 50 to 69. The step
    // moves from the undo side of the history to the redo side.
    pressAndRelease (60, 60, 60, 61);
    EXPECT_FALSE (core.canUndo());
    EXPECT_TRUE (core.canRedo());

    // The redo button shows it at the next poll (the editor timer's tick).
    EXPECT_FALSE (redo->isAvailable());
    widgets.pollWidgets();
    EXPECT_TRUE (redo->isAvailable());
    EXPECT_EQ (redo->currentImage(), 10089);
    EXPECT_EQ (render (*redo).getPixelAt (10, 10), imagePixel (images, 10089, 10, 10));
    redo->mouseEnter (mouseAt (*redo, { 5, 5 }, { 5, 5 }));
    EXPECT_EQ (redo->currentImage(), 10091);

    // Released elsewhere: nothing; released over it: redone. No command is sent.
    pressAndRelease (90, 60, 300, 200);
    EXPECT_TRUE (core.canRedo());
    pressAndRelease (90, 60, 90, 60);
    EXPECT_TRUE (core.canUndo());
    EXPECT_FALSE (core.canRedo());
    // The history buttons act on the core's history instead of sending a command id. The prefix
    // filter leaves out other calls that undoing may have recorded.
    EXPECT_TRUE (core.callsStartingWith ("command").empty());
}

TEST_F (CommandTest, ContainerDrawModes)
{
    auto* c = place<KUVContainer> (WidgetTypeId::container, 20000, 10, 10, 30, 20);
    bool self = true, children = false;
    // Both flags start as the opposite of what is expected, so the getter has to write them for
    // the checks to pass.
    c->getInterceptsMouseClicks (self, children);
    EXPECT_FALSE (self);
    EXPECT_TRUE (children);

    const struct
    {
        // The widget is 30 x 20, so (29, 19) is its last pixel. In mode 3 the outermost pixels
        // stay clear, a lighter line runs from (1, 1) to (28, 18), and the inside is filled. An
        // argb of 0 means nothing was painted there.
        int mode;
        juce::Point<int> at;
        juce::uint32 argb;
    } cases[] = { { 0, { 5, 5 }, 0 },           { 2, { 5, 5 }, 0 },           { 3, { 0, 0 }, 0 },
                  { 3, { 1, 1 }, 0xff6a6a6a },  { 3, { 28, 18 }, 0xff6a6a6a }, { 3, { 5, 5 }, 0xff484848 },
                  { 3, { 29, 19 }, 0 },         { 4, { 0, 0 }, 0xff202020 },  { 5, { 29, 19 }, 0xffe0e0e0 },
                  { 7, { 5, 5 }, 0 } };
    for (const auto& k : cases)
    {
        c->setDrawMode (k.mode);
        EXPECT_EQ (render (*c).getPixelAt (k.at.x, k.at.y).getARGB(), k.argb) << k.mode << " at " << k.at.toString();
    }

    c->setImage (10001);
    // Giving an image also switches the mode, which the last case above left at 7.
    EXPECT_EQ (c->getDrawMode(), KUVContainer::drawImage);
    EXPECT_EQ (render (*c).getPixelAt (3, 3), imagePixel (images, 10001, 3, 3));

    // The status light: FlashImage shows the flash image, then the rest image.
    UIEventQueue queue;
    UIEventHandler handler (queue, widgets, bindings);
    // The event is posted once. The first pass shows 10003, and the second has to move on to 10004
    // without a new post.
    queue.post (UIEvent::flashImage (20000, 10003, 10004, 2));
    handler.processUIEvents();
    EXPECT_EQ (c->getImage(), 10003);
    handler.processUIEvents();
    EXPECT_EQ (c->getImage(), 10004);
}

TEST_F (CommandTest, LabelDrawsDarkTextLeftAligned)
{
    auto* label = place<KUVLabel> (WidgetTypeId::label, 20001, 10, 10, 120, 16);
    // Counts the mostly opaque pixels in columns fromX up to but not including toX, over the full
    // height. The label is rendered anew on each call, so a changed text is seen.
    auto darkPixels = [&] (int fromX, int toX) {
        const auto image = render (*label);
        int n = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = fromX; x < toX; ++x)
                n += image.getPixelAt (x, y).getAlpha() > 128 ? 1 : 0;
        return n;
    };
    EXPECT_EQ (darkPixels (0, 120), 0);
    label->setText ("Voice");
    EXPECT_EQ (label->getText(), "Voice");
    EXPECT_GT (darkPixels (0, 40), 10);
    // Text centred in the 120 pixels would reach past column 60, so an empty right half shows that
    // it starts at the left.
    EXPECT_EQ (darkPixels (60, 120), 0);
}

TEST_F (CommandTest, ProgramNameShowsTheNameAndAStarWhileComparing)
{
    auto* name = place<KUVProgramName> (WidgetTypeId::programName, KUVProgramName::kWidgetId, 200, 10, 0, 0);
    EXPECT_EQ (KUVProgramName().getWidgetId(), 100003);
    EXPECT_EQ (name->getBounds(), juce::Rectangle<int> (200, 10, 160, 20));
    EXPECT_TRUE (name->wantsPoll());
    // Code that knows just the interface finds the widget by such a cast.
    ASSERT_NE (dynamic_cast<IProgramNameDisplay*> (name), nullptr);

    name->setName ("Wide Fifths");
    // Rendering runs the paint code, which notes the text it drew. getDrawnText reports that, not
    // the name last set.
    render (*name);
    EXPECT_EQ (name->getDrawnText(), "Wide Fifths");
    // The window paints the name it is given (and whatever else it had to paint there): the
    // text drawn from then on changes only with a repaint asked for later.
    name->setName ("Wide Fifth");
    // The wait ends early once the text is drawn. Its result is ignored because the assertion
    // after it reports a timeout.
    UiTest::pumpUntil ([name] { return name->getDrawnText() == "Wide Fifth"; }, TestWindow::kEventBoundMs);
    ASSERT_EQ (name->getDrawnText(), "Wide Fifth") << "the window did not paint the new name";
    name->setName ("Wide Fifths");
    // The plain name is painted before comparing starts, so the star can appear only through a
    // later repaint.
    UiTest::pumpUntil ([name] { return name->getDrawnText() == "Wide Fifths"; }, TestWindow::kEventBoundMs);

    core.comparing = true;
    // The display text follows the compare state at once, while the drawn text needs the poll and
    // a paint.
    EXPECT_EQ (name->getDisplayText(), "Wide Fifths*");
    widgets.pollWidgets();
    // The poll asked for a repaint: the text is read once the window has painted it.
    UiTest::pumpUntil ([name] { return name->getDrawnText() == "Wide Fifths*"; }, TestWindow::kEventBoundMs);
    EXPECT_EQ (name->getDrawnText(), "Wide Fifths*") << "the poll asked for no repaint";

    core.comparing = false;
    widgets.pollWidgets();
    UiTest::pumpUntil ([name] { return name->getDrawnText() == "Wide Fifths"; }, TestWindow::kEventBoundMs);
    EXPECT_EQ (name->getDrawnText(), "Wide Fifths") << "the poll asked for no repaint";

    // White, pale grey while hovered; the arrow picture at the right.
    EXPECT_EQ (render (*name).getPixelAt (100, 3), juce::Colour (0xffffffff));
    name->mouseEnter (mouseAt (*name, { 5, 5 }, { 5, 5 }));
    EXPECT_EQ (render (*name).getPixelAt (100, 3), juce::Colour (0xfff2f2f2));
}

TEST_F (CommandTest, ProgramNameClicksAndWheelSendCommands)
{
    auto* name = place<KUVProgramName> (WidgetTypeId::programName, KUVProgramName::kWidgetId, 200, 10, 0, 0);
    click (*name, { 10, 10 }, { 500, 300 }); // wherever the release ends
    // Down sends 100005, up sends 100004, and a delta of zero counts as up. With shift held, the
    // horizontal -0.2 decides over the vertical 0.2 and gives 100005. One click and four wheel
    // moves thus make five commands.
    wheel (*name, 0.0f, -0.2f);
    wheel (*name, 0.0f, 0.0f);
    wheel (*name, 0.0f, 0.2f);
    wheel (*name, -0.2f, 0.2f, juce::ModifierKeys::shiftModifier);
    EXPECT_EQ (core.calls, strings ({ "command 100026 0", "command 100005 0", "command 100004 0", "command 100004 0",
                                      "command 100005 0" }));
}

TEST_F (CommandTest, ParameterDisplayShowsTheValueTextCentred)
{
    // The value is set before the widget exists, so its first rendering must already show it.
    core.values[4] = 0.25f;
    auto* display = place<ParamDisplayWidget> (WidgetTypeId::paramDisplay, 20002, 10, 10, 60, 16, 4);
    // The expected picture has the widget's size and starts transparent. Comparing whole images
    // therefore checks the text's position and that nothing else is painted.
    juce::Image expected (juce::Image::ARGB, 60, 16, true);
    {
        juce::Graphics g (expected);
        drawBitmapTextAligned (g, "0.25", 0, 0, 60, false, images);
    }
    EXPECT_TRUE (sameImages (render (*display), expected));
}
