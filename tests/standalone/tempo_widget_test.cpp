// The tempo field: drags, typed tempos and what reaches the core and the window.

#include "editor/EditorBase.h"
#include "editor/toolkit/BitmapText.h"
#include "editor/toolkit/ImageManager.h"
#include "editor/toolkit/KUVLookAndFeel.h"
#include "editor/toolkit/ToolkitImages.h"
#include "standalone/KUVTempo.h"
#include "tests/standalone/standalone_fixture.h"

namespace
{
/** A play head that counts the tempos the core passes on. */
struct CountingPlayHead final : public juce::AudioPlayHead, public IStandalonePlayHead
{
    // The position carries no tempo, so a tempo seen in these tests cannot have come from the play
    // head.
    juce::Optional<PositionInfo> getPosition() const override { return PositionInfo(); }
    // Repeated values are kept too, so the size of the list tells how often a tempo was passed on.
    void setTempo (float bpm) override { tempos.push_back (bpm); }
    void setPosition (double) override {}
    void setPlaying (bool) override {}
    std::vector<float> tempos;
};

// The field wired straight to a core and a counting play head, with no standalone window, so a
// test can follow one tempo through all three.
struct TempoField : public StandaloneFixture
{
    TempoField()
    {
        core.setPlayHead (&head);
        WidgetContext context;
        context.stateValues = &core;
        tempo.setContext (context);
        host.setSize (100, 40);
        host.addAndMakeVisible (tempo);
        // The host gets a native window and is shown because a JUCE component can take the
        // keyboard focus only while it is showing.
        host.addToDesktop (0);
        host.setVisible (true);
    }
    // head is declared after core and so is destroyed first; without this the core would still
    // point at it.
    ~TempoField() override { core.setPlayHead (nullptr); }

    // Calls the mouse handlers directly; negative pixelsDown moves up and raises the tempo. Move
    // and release both keep the first point as their down position, so the distance is always the
    // whole of pixelsDown.
    void drag (float pixelsDown, bool shift)
    {
        auto mods = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier
                                        | (shift ? juce::ModifierKeys::shiftModifier : 0));
        const juce::Point<float> start (20.0f, 7.0f);
        tempo.mouseDown (mouseAt (tempo, start, start, mods));
        tempo.mouseDrag (mouseAt (tempo, start + juce::Point<float> (0.0f, pixelsDown), start, mods));
        tempo.mouseUp (mouseAt (tempo, start + juce::Point<float> (0.0f, pixelsDown), start, mods));
    }

    // Opens the text field, or returns the one already open, since a double-click then changes
    // nothing. The reference is good only until the field closes and the posted messages have run.
    juce::TextEditor& openField()
    {
        const juce::Point<float> p (20.0f, 7.0f);
        tempo.mouseDoubleClick (mouseAt (tempo, p, p, juce::ModifierKeys::leftButtonModifier, 2));
        EXPECT_NE (tempo.getTextField(), nullptr);
        return *tempo.getTextField();
    }

    PluginCore core;
    CountingPlayHead head;
    juce::Component host;
    KUVTempo tempo;
};
} // namespace

TEST_F (TempoField, StartsAt120WithTwoDecimals)
{
    EXPECT_TRUE (tempo.hasFixedSize());
    EXPECT_EQ (tempo.getFixedWidth(), 55);
    EXPECT_EQ (tempo.getFixedHeight(), 15);
    // The fixture never sizes the field, so these 55 by 15 pixels are set by the field itself.
    EXPECT_EQ (tempo.getWidth(), 55);
    EXPECT_EQ (tempo.getHeight(), 15);
    EXPECT_EQ (KUVTempo::formatTempo (tempo.getTempo()), "120.00");
    EXPECT_EQ (KUVTempo::formatTempo (97.25f), "97.25");
    EXPECT_EQ (KUVTempo::formatTempo (30.0f), "30.00");
}

TEST_F (TempoField, DragsOneBpmPerFivePixelsWithinTheLimits)
{
    // Five pixels make one BPM: 51 up is 10.2, giving 130 without shift and 130.2 with it. 4 down
    // gives 119.2 and so 119; dropping the fraction of the 0.8 first would leave 120. The 2000
    // pixel drags ask for 400 BPM either way and stop at 30 and 255.
    const struct
    {
        float pixelsDown;
        bool shift;
        float expected;
    } cases[] = {
        { -50.0f, false, 130.0f },  { -51.0f, false, 130.0f }, { -51.0f, true, 130.2f },
        { 4.0f, false, 119.0f },    { 2000.0f, false, 30.0f }, { -2000.0f, false, 255.0f },
        { -2000.0f, true, 255.0f }, { 0.0f, false, 120.0f },
    };
    for (const auto& c : cases)
    {
        // A drag starts from the core's tempo, so each case needs it back at 120.
        core.setTempo (120.0f);
        drag (c.pixelsDown, c.shift);
        const auto label = juce::String (c.pixelsDown) + (c.shift ? " with shift" : "");
        EXPECT_FLOAT_EQ (tempo.getTempo(), c.expected) << label;
        EXPECT_FLOAT_EQ (core.getTempo(), c.expected) << label;
        // The list grows over all cases. In the last one 120 must have been passed on anew, as the
        // case before ended at 255.
        EXPECT_FLOAT_EQ (head.tempos.back(), c.expected) << label;
    }
}

TEST_F (TempoField, ADragStartsFromTheCoresTempo)
{
    core.setTempo (100.0f); // set elsewhere: the field still shows 120
    drag (-50.0f, false);
    // 100 + 50 / 5 = 110; starting from the 120 on show would give 130.
    EXPECT_EQ (tempo.getTempo(), 110.0f);
}

TEST_F (TempoField, TypedTemposAreClampedAndKeepTheirDecimals)
{
    // The empty text follows 97.25, so its 30 shows that a text without a number goes to the lower
    // limit and does not keep the earlier tempo.
    const struct
    {
        const char* typed;
        float expected;
        const char* shown;
    } cases[] = {
        { "300", 255.0f, "255.00" }, { "12.5", 30.0f, "30.00" }, { "97.25", 97.25f, "97.25" },
        { "", 30.0f, "30.00" },      { ".", 30.0f, "30.00" },    { "255", 255.0f, "255.00" },
    };
    for (const auto& c : cases)
    {
        auto& field = openField();
        EXPECT_EQ (field.getText(), KUVTempo::formatTempo (tempo.getTempo()));
        field.setText (c.typed, false);
        // Cleared just before the key, so that only what the commit passes on is counted.
        head.tempos.clear();
        field.keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
        // The focus change the close causes, and the closed field's deletion, come as messages.
        runPosted();
        EXPECT_EQ (tempo.getTextField(), nullptr) << c.typed;
        EXPECT_EQ (tempo.getTempo(), c.expected) << c.typed;
        EXPECT_EQ (KUVTempo::formatTempo (tempo.getTempo()), c.shown) << c.typed;
        // Committed once, although the field loses the focus as it closes.
        EXPECT_EQ (head.tempos.size(), 1u) << c.typed;
    }
}

TEST_F (TempoField, EscapeAndFocusLossCommitOnceToo)
{
    auto& field = openField();
    field.setText ("140", false);
    head.tempos.clear();
    // Escape commits the typed text as Return does; it does not bring the old tempo back.
    field.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    runPosted();
    EXPECT_EQ (tempo.getTempo(), 140.0f);
    EXPECT_EQ (head.tempos, std::vector<float> ({ 140.0f }));

    auto& again = openField();
    again.setText ("88.5", false);
    head.tempos.clear();
    juce::TextEditor::Listener& listener = tempo;
    listener.textEditorFocusLost (again);
    // No messages may run between the two notices: the closed field is deleted by a posted
    // message, and this call still refers to it.
    listener.textEditorFocusLost (again); // a second notice finds the field closed
    runPosted();
    EXPECT_EQ (tempo.getTempo(), 88.5f);
    EXPECT_EQ (head.tempos, std::vector<float> ({ 88.5f }));
    EXPECT_EQ (tempo.getTextField(), nullptr);
}

TEST_F (TempoField, TheFieldTakesSixCharactersOfDigitsAndPoints)
{
    auto& field = openField();
    EXPECT_EQ (field.getX(), 11);
    EXPECT_EQ (field.getWidth(), 55 - 12);
    field.setText ({}, false);
    // insertTextAtCaret passes the text through the editor's input filter, which setText does not,
    // so the limits are tested this way.
    field.insertTextAtCaret ("12a.5b");
    EXPECT_EQ (field.getText(), "12.5");
    field.setText ({}, false);
    field.insertTextAtCaret ("1234567");
    EXPECT_EQ (field.getText(), "123456");
    // A second double-click while open changes nothing.
    const juce::Point<float> p (20.0f, 7.0f);
    tempo.mouseDoubleClick (mouseAt (tempo, p, p, juce::ModifierKeys::leftButtonModifier, 2));
    EXPECT_EQ (tempo.getTextField(), &field);
}

TEST_F (TempoField, IsDrawnFromItsPictureAndTheDigitSheet)
{
    ImageManager images;
    ASSERT_GT (ToolkitImages::registerBaseImages (images), 0);
    ASSERT_TRUE (images.hasImage (10013));
    ASSERT_TRUE (images.hasImage (10018));
    WidgetContext context;
    context.stateValues = &core;
    context.images = &images;
    tempo.setContext (context);

    // Lists the pixels row by row, so in a picture 55 wide, index i lies in column i % 55.
    const auto pixels = [] (const juce::Image& image)
    {
        std::vector<uint32_t> argb;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                argb.push_back (image.getPixelAt (x, y).getARGB());
        return argb;
    };
    // Picture 10013 at the origin, then "120.00" from the digit sheet, ending at x 53, top 2.
    juce::Image expected (juce::Image::ARGB, 55, 15, true);
    {
        juce::Graphics g (expected);
        g.drawImageAt (images.getImage (10013), 0, 0);
        drawBitmapDigitsRight (g, "120.00", 53, 2, images);
    }
    const auto shown = tempo.createComponentSnapshot (tempo.getLocalBounds());
    EXPECT_EQ (pixels (shown), pixels (expected));
    // The digits are there: the field differs from its bare picture, only right of the note.
    const auto bare = pixels (images.getImage (10013).convertedToFormat (juce::Image::ARGB));
    const auto drawn = pixels (shown);
    int changed = 0, changedLeft = 0;
    for (size_t i = 0; i < drawn.size() && i < bare.size(); ++i)
        if (drawn[i] != bare[i])
        {
            ++changed;
            // Columns 0 to 17 hold the note: index 72 is row 1, column 17 and counts as left,
            // while 73 is column 18 and does not.
            changedLeft += (int) (i % 55) < 18 ? 1 : 0;
        }
    // The comparison above would also pass if the digits drew nothing in both pictures; this rules
    // that out.
    EXPECT_GT (changed, 20);
    EXPECT_EQ (changedLeft, 0);

    // Another tempo shows other digits.
    drag (-50.0f, false);
    EXPECT_NE (pixels (tempo.createComponentSnapshot (tempo.getLocalBounds())), drawn);
}

TEST_F (TempoField, TheTextFieldUsesTheToolkitsDefaultFontSize)
{
    auto& previous = juce::LookAndFeel::getDefaultLookAndFeel();
    KUVLookAndFeel toolkit;
    toolkit.setDefaultFontHeight (15.0f); // "DefaultFontSize" 15
    juce::LookAndFeel::setDefaultLookAndFeel (&toolkit);
    const float withToolkit = openField().getFont().getHeight();
    // The field is still open here, so openField() returns the same one, and Escape closes it. It
    // must be gone before the next look and feel is tried, or the old field would be measured
    // again.
    openField().keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    runPosted();
    juce::LookAndFeel_V4 other;
    juce::LookAndFeel::setDefaultLookAndFeel (&other);
    const float withOther = openField().getFont().getHeight();
    openField().keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    runPosted();
    // Put back before toolkit and other go out of scope, so the default never refers to a deleted
    // object.
    juce::LookAndFeel::setDefaultLookAndFeel (&previous);
    EXPECT_FLOAT_EQ (withToolkit, 15.0f);
    EXPECT_FLOAT_EQ (withOther, 12.0f);
}

TEST_F (TempoField, TheWindowsNextBlockReportsTheNewTempo)
{
    // The program's own core: its editor's status bar holds the tempo field.
    auto w = makeWindow (&StandaloneFilterWindow::createStandaloneCore);
    juce::PluginHostType::jucePlugInClientCurrentWrapperType = juce::AudioProcessor::wrapperType_Undefined;
    auto* editor = dynamic_cast<EditorBase*> (w->getContentComponent());
    ASSERT_NE (editor, nullptr);
    auto* tempoField = dynamic_cast<KUVTempo*> (editor->getWidgetManager().findWidget (EditorBase::tempoField));
    ASSERT_NE (tempoField, nullptr);
    auto& field = *tempoField;
    const juce::Point<float> start (20.0f, 7.0f);
    field.mouseDown (mouseAt (field, start, start));
    // There is no mouseUp: the new tempo has to reach the window while the button is still down.
    field.mouseDrag (mouseAt (field, start + juce::Point<float> (0.0f, -50.0f), start));
    EXPECT_EQ (*w->getPosition()->getBpm(), 130.0);

    auto* device = fakeDevice (*w);
    ASSERT_NE (device, nullptr);
    std::vector<float> in (512, 0.0f), out;
    // Only the difference is checked, so the test does not depend on where the position stood
    // before the block.
    const double before = *w->getPosition()->getPpqPosition();
    device->render (in, out);
    // 130 / 60 beats a second for 512 / 44100 seconds is about 0.02516 beats; at 120 BPM it would
    // be about 0.02322, far outside the tolerance.
    EXPECT_NEAR (*w->getPosition()->getPpqPosition() - before, 130.0 / 60.0 * 512.0 / 44100.0, 1e-9);
}
