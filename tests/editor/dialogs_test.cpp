// The modal dialog window, the name dialog and the About box, driven under X as a user
// drives them: typing, Return, Escape, clicks, with screenshots checked at a few pixels.

#include "editor/dialogs/AboutDialogComponent.h"
#include "editor/dialogs/GenericNameDlg.h"
#include "editor/dialogs/KUVModalDialogWindow.h"
#include "editor/toolkit/FriendlyTextEditor.h"
#include "editor/toolkit/ImageManager.h"
#include "editor/toolkit/TextEntry.h"
#include "editor/toolkit/ToolkitImages.h"
#include "support/toolkit_fixture.h"
#include "support/ui_script.h"

namespace
{
/** Answers from a list, recording every name it was asked about. */
class ScriptedValidator : public GenericNameDlg::Validator
{
public:
    // One answer is used per question and the last one repeats. An empty list accepts whatever is
    // asked.
    explicit ScriptedValidator (std::vector<bool> answersIn) : answers (std::move (answersIn)) {}
    bool validate (const juce::String& name) override
    {
        asked.add (name);
        // The name was added first, so size() - 1 is the index of this question. With answers {
        // false, true } the first call takes index 0 and is refused, the second takes index 1, and
        // a third is held at index 1 by jmin.
        return answers.empty() ? true : answers[(size_t) juce::jmin (asked.size() - 1, (int) answers.size() - 1)];
    }
    juce::StringArray asked;

private:
    std::vector<bool> answers;
};

class DialogTest : public ToolkitUiTest
{
protected:
    void SetUp() override
    {
        ToolkitUiTest::SetUp();
        // Dialogs and boxes draw from these pictures, so they are registered before a test body
        // runs.
        ToolkitImages::registerBaseImages (images);
    }

    /** Types the text into the name dialog's field (again, over a selection of everything, if
        some keys went astray) until the field holds it. */
    static void typeName (UiTest::Script& script, const juce::String& text)
    {
        // This only appends steps to the script. They run after start(), while the dialog's modal
        // loop is blocking the test.
        script.onModal ({}).repeatUntil (
            [text] { UiTest::typeText (text); },
            [text] { return nameContent() != nullptr && nameContent()->getNameField().getText() == text; });
    }

    // Looks the content up afresh each time, because the dialog comes and goes while a script
    // runs. The result is null when no dialog window is on top or its content is of another kind,
    // so callers must test it.
    static GenericNameDlg::NameCmpnt* nameContent()
    {
        auto* window = dynamic_cast<juce::DialogWindow*> (UiTest::topModal());
        return window != nullptr ? dynamic_cast<GenericNameDlg::NameCmpnt*> (window->getContentComponent()) : nullptr;
    }

    ImageManager images;
};

/** A content that ends its dialog with a value when asked to. */
class ResultContent : public juce::Component
{
public:
    ResultContent() { setSize (200, 100); }
    // Works only while the content sits in a dialog window, since the parent found is used
    // unchecked. The value becomes the result of runModalDialog.
    void finish (int value) { findParentDialogWindow (this)->exitModalState (value); }
};
} // namespace

TEST_F (DialogTest, ModalDialogReturnsTheContentsResultAndRaisesTheTextEntryFlagWhileOpen)
{
    // The content lives on the stack, so the dialog window must hand it back rather than delete
    // it.
    ResultContent content;
    bool flagWhileOpen = false, noNativeFrame = false, closeButtonOnly = false;
    juce::String title;
    UiTest::Script script;
    script.onModal ([&]
                    {
                        // This step runs while runModalDialog blocks below. The window is gone
                        // once that returns, so what it shows is copied into locals and checked
                        // afterwards.
                        auto* window = dynamic_cast<KUVModalDialogWindow*> (UiTest::topModal());
                        if (window == nullptr)
                            return;
                        flagWhileOpen = isTextEntryActive();
                        noNativeFrame = window->getDesktopWindowStyleFlags() == 0 && ! window->isUsingNativeTitleBar();
                        closeButtonOnly = window->getCloseButton() != nullptr && window->getMinimiseButton() == nullptr
                                          && window->getMaximiseButton() == nullptr;
                        title = window->getName();
                        content.finish (7);
                    });
    script.start();
    // The 7 travels from finish() through exitModalState to this return value, so it cannot be
    // mistaken for the 0 of a cancelled dialog.
    EXPECT_EQ (runModalDialog ("Some Dialog", &content), 7);
    EXPECT_FALSE (script.timedOut());
    EXPECT_TRUE (flagWhileOpen);
    // The flag was up while the dialog was open, and closing must lower it again.
    EXPECT_FALSE (isTextEntryActive());
    EXPECT_TRUE (noNativeFrame);
    EXPECT_TRUE (closeButtonOnly);
    EXPECT_EQ (title, "Some Dialog");
    // The content is the caller's: taken out of the window, not deleted.
    EXPECT_EQ (content.getParentComponent(), nullptr);
}

TEST_F (DialogTest, EscapeOrTheCloseButtonEndTheModalDialogWithZero)
{
    // Both ways of closing must give the same result, so they share one body and the messages tell
    // which one failed.
    for (const bool useCloseButton : { false, true })
    {
        ResultContent content;
        UiTest::Script script;
        script.onModal ({});
        if (useCloseButton)
            script.repeatUntil (
                []
                {
                    // The click is repeated until no modal component is left, and the cast gives
                    // null once the window has closed between two tries.
                    if (auto* window = dynamic_cast<juce::DocumentWindow*> (UiTest::topModal()))
                        UiTest::clickOn (*window->getCloseButton(), { 5, 5 });
                },
                [] { return UiTest::topModal() == nullptr; });
        else
            script.pressToClose ("Escape");
        script.start();
        EXPECT_EQ (runModalDialog ("Close me", &content), 0) << (useCloseButton ? "close button" : "Escape");
        EXPECT_FALSE (script.timedOut()) << (useCloseButton ? "close button" : "Escape");
    }
}

TEST_F (DialogTest, NameTypedWithSpacesReachesTheValidatorAndTheCallerTrimmed)
{
    // One accepting answer is enough, as the name should be asked about once.
    ScriptedValidator validator ({ true });
    juce::Image shot;
    juce::Component* field = nullptr;
    // A default colour has brightness 0, so labelPixel can start the search for the brightest
    // pixel of the label cell.
    juce::Colour fieldPixel, backgroundPixel, labelPixel;
    UiTest::Script script;
    typeName (script, "  My Grain  ");
    // Sampling waits for the full text, spaces included, so the dialog is known to be up and
    // filled before the picture is taken.
    script.waitFor ([&] { return nameContent() != nullptr && nameContent()->getNameField().getText() == "  My Grain  "; },
                  [&]
                  {
                      auto* content = nameContent();
                      // Kept just to show that the step ran. The dialog is gone when it is
                      // checked, so it must not be dereferenced there.
                      field = &content->getNameField();
                      // The pixels below are read from this one picture, so they belong to the
                      // same moment.
                      shot = UiTest::screenshot();
                      backgroundPixel = UiTest::pixelOf (shot, *content, { 5, 60 });
                      // The field covers x 80 to 328 and y 10 to 31. This point is near its right
                      // end, away from the short text, and shows the bare background.
                      fieldPixel = UiTest::pixelOf (shot, *content, { 320, 21 });
                      // The "Name:" picture: light text somewhere in its 34 x 10 cell at (41, 15).
                      for (int x = 41; x < 75; ++x)
                          for (int y = 15; y < 25; ++y)
                              if (UiTest::pixelOf (shot, *content, { x, y }).getBrightness() > labelPixel.getBrightness())
                                  labelPixel = UiTest::pixelOf (shot, *content, { x, y });
                  })
        .pressToClose ("Return");
    script.start();
    // The starting value would remain visible if the dialog reported success without writing the
    // name.
    juce::String result ("unchanged");
    EXPECT_TRUE (GenericNameDlg::show (result, "Save Partset", {}, &validator, &images));
    EXPECT_FALSE (script.timedOut());
    EXPECT_EQ (result, "My Grain");
    // The validator sees the trimmed name, and sees it once: Return leads to a single question.
    EXPECT_EQ (validator.asked, juce::StringArray ("My Grain"));
    EXPECT_NE (field, nullptr);
    ASSERT_TRUE (shot.isValid());
    EXPECT_EQ (backgroundPixel.getARGB(), 0xff484848u);
    EXPECT_EQ (fieldPixel.getARGB(), 0xffffffffu);
    EXPECT_GT (labelPixel.getBrightness(), 0.8f);
}

TEST_F (DialogTest, RejectedNameKeepsTheDialogOpenWithTheTextAsTyped)
{
    // The first try is refused and the second accepted, so one run covers both outcomes.
    ScriptedValidator validator ({ false, true });
    juce::String textAfterRejection;
    bool stillOpen = false;
    UiTest::Script script;
    typeName (script, " taken ");
    // Return must not be pressed before the whole text has arrived, or a shorter name would be
    // validated.
    script.waitFor ([&] { return nameContent() != nullptr && nameContent()->getNameField().getText() == " taken "; }, {})
        .pressUntil ("Return", [&] { return validator.asked.size() >= 1; })
        .waitFor ([&] { return validator.asked.size() == 1; },
                  [&]
                  {
                      // The next step closes the dialog, so the state after the refusal is copied
                      // now.
                      stillOpen = nameContent() != nullptr;
                      if (stillOpen)
                          textAfterRejection = nameContent()->getNameField().getText();
                  })
        // Click OK to try again.
        .repeatUntil (
            []
            {
                // The content is 340 x 70, so this clicks at (340 - 148 + 33, 70 - 20) = (225,
                // 50). Measuring from the right and bottom edges keeps the point on OK if the
                // content grows.
                if (auto* content = nameContent())
                    UiTest::clickOn (*content, { content->getWidth() - 148 + 33, content->getHeight() - 20 });
            },
            [] { return UiTest::topModal() == nullptr; });
    script.start();
    juce::String result;
    // The field opens with "old name", and the typing has to replace it completely.
    EXPECT_TRUE (GenericNameDlg::show (result, "New Folder", "old name", &validator, &images));
    EXPECT_FALSE (script.timedOut());
    EXPECT_TRUE (stillOpen);
    EXPECT_EQ (textAfterRejection, " taken ");
    // Both questions carry the trimmed name, although the field kept its spaces after the refusal.
    EXPECT_EQ (validator.asked, juce::StringArray ({ "taken", "taken" }));
    EXPECT_EQ (result, "taken");
}

TEST_F (DialogTest, EscapeAndCancelReturnFalseAndLeaveTheResultUntouched)
{
    for (const bool useCancel : { false, true })
    {
        ScriptedValidator validator ({ true });
        UiTest::Script script;
        // A name the validator would accept is typed first, so a false result comes from the way
        // of closing and not from the text.
        typeName (script, "abc");
        script.waitFor ([&] { return nameContent() != nullptr && nameContent()->getNameField().getText() == "abc"; },
                      {});
        if (useCancel)
            script.repeatUntil (
                []
                {
                    // For the 340 x 70 content this is the point (297, 50), on the Cancel button
                    // to the right of OK.
                    if (auto* content = nameContent())
                        UiTest::clickOn (*content, { content->getWidth() - 76 + 33, content->getHeight() - 20 });
                },
                [] { return UiTest::topModal() == nullptr; });
        else
            script.pressToClose ("Escape");
        script.start();
        juce::String result ("kept");
        EXPECT_FALSE (GenericNameDlg::show (result, "Rename", {}, &validator, &images)) << (useCancel ? "Cancel" : "Escape");
        EXPECT_FALSE (script.timedOut());
        EXPECT_EQ (result, "kept");
        // Leaving the dialog this way must not consult the validator, which could otherwise show a
        // message of its own.
        EXPECT_TRUE (validator.asked.isEmpty());
    }
}

TEST_F (DialogTest, NameComponentLayout)
{
    // Built without a window and with a null validator, so the layout can be checked with no modal
    // loop.
    GenericNameDlg::NameCmpnt content ("start", nullptr, &images);
    EXPECT_EQ (content.getWidth(), 340);
    EXPECT_EQ (content.getHeight(), 70);
    EXPECT_EQ (content.getNameField().getBounds(), juce::Rectangle<int> (80, 10, 249, 22));
    EXPECT_EQ (content.getNameField().getText(), "start");
    EXPECT_EQ (content.getText(), "start");
    // Outside a dialog window, OK neither closes nor crashes.
    content.validateAndClose();
}

TEST_F (DialogTest, FriendlyTextFieldRaisesTheFlagWhileFocused)
{
    // The caller owns the editors. They are declared before the window, which does not own its
    // children, so they outlive it.
    std::unique_ptr<juce::TextEditor> plain (makeTextEditor (true)), friendly (makeTextEditor (false));
    EXPECT_EQ (dynamic_cast<Compatibility::_FriendlyTextEditor*> (plain.get()), nullptr);
    ASSERT_NE (dynamic_cast<Compatibility::_FriendlyTextEditor*> (friendly.get()), nullptr);

    juce::Component window;
    window.setSize (200, 80);
    window.addAndMakeVisible (*plain);
    window.addAndMakeVisible (*friendly);
    plain->setBounds (0, 0, 200, 30);
    friendly->setBounds (0, 40, 200, 30);
    // Keyboard focus needs a real native window, so the parent goes on the desktop instead of
    // being tested in memory.
    window.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    window.setVisible (true);
    window.toFront (true);
    // Focus asked for before the window is showing would be lost, so the test stops here if it
    // does not appear.
    ASSERT_TRUE (UiTest::pumpUntil ([&] { return window.getPeer() != nullptr && window.isShowing(); }));

    // Starting from a lowered flag, the rise below can come only from the friendly field gaining
    // focus.
    setTextEntryActive (false);
    friendly->grabKeyboardFocus();
    EXPECT_TRUE (UiTest::pumpUntil ([] { return isTextEntryActive(); }, 3000));
    // Moving the focus makes the friendly field lower the flag, and the plain one must not raise
    // it again.
    plain->grabKeyboardFocus();
    EXPECT_TRUE (UiTest::pumpUntil ([] { return ! isTextEntryActive(); }, 3000));
    window.removeFromDesktop();
}

TEST_F (DialogTest, AboutTextNamesLinuxTheFormatAndVersions)
{
    // The version passed in appears as the audio engine's; the other two come from the dialog
    // itself.
    const auto vst = AboutDialogComponent::composeText ("1.8.8", juce::AudioProcessor::wrapperType_VST);
    EXPECT_TRUE (vst.startsWith ("Version 2.2.3\nInterface engine 1.13.14 \nAudio engine 1.8.8\nArchitecture Linux "));
    // The word size is worked out from the pointer size of this build, so 8 bytes expects
    // "64-bit". The blank line at the end pins the format as the last thing on its line.
    EXPECT_TRUE (vst.contains ("Architecture Linux x86 " + juce::String (sizeof (void*) == 8 ? "64-bit" : "32-bit")
                               + " VST 2.4\n\n"));
    EXPECT_TRUE (vst.contains ("Steinberg Media Technologies GmbH"));
    // Read from the library's own macros, so changing the JUCE version needs no edit here.
    EXPECT_TRUE (vst.contains ("JUCE " + juce::String (JUCE_MAJOR_VERSION) + "." + juce::String (JUCE_MINOR_VERSION)));
    const auto standalone = AboutDialogComponent::composeText ("1.8.8", juce::AudioProcessor::wrapperType_Standalone);
    EXPECT_TRUE (standalone.contains (" standalone application\n\n"));
    EXPECT_FALSE (standalone.contains ("VST 2.4"));
}

TEST_F (DialogTest, AboutTextCreditsOnlyTheLibrariesTheBinaryLinks)
{
    // The libraries the plug-in binary needs, as the dynamic loader sees them.
    juce::ChildProcess readelf;
    // The tool must be installed where the test runs, and TARVO2_VST_PATH must be defined by the
    // build as the path of a built plug-in.
    ASSERT_TRUE (readelf.start (juce::StringArray { "readelf", "-d", TARVO2_VST_PATH }));
    const auto dynamic = readelf.readAllProcessOutput();
    juce::StringArray needed;
    // A dependency line ends in a form such as "Shared library: [libz.so.1]", and the text between
    // the brackets, "libz.so.1", is kept.
    for (const auto& line : juce::StringArray::fromLines (dynamic))
        if (line.contains ("(NEEDED)"))
            needed.add (line.fromFirstOccurrenceOf ("[", false, false).upToFirstOccurrenceOf ("]", false, false));
    // An empty list would make each library look unlinked, and a text without credits would then
    // pass. The tool's output is printed to show why.
    ASSERT_FALSE (needed.isEmpty()) << dynamic;

    const auto text = AboutDialogComponent::composeText ("1.8.8", juce::AudioProcessor::wrapperType_VST);
    // Every third-party library a user might be owed a notice for: credited exactly when linked.
    const std::pair<const char*, const char*> libraries[] = {
        { "libpng", "libpng" }, { "zlib", "libz." }, { "FreeType", "libfreetype" }, { "libjpeg", "libjpeg" },
        { "FLAC", "libFLAC" },  { "Vorbis", "libvorbis" }, { "ALSA", "libasound" }, { "JACK", "libjack" },
        { "curl", "libcurl" },  { "GTK", "libgtk" },
    };
    // The comparison works both ways: a linked library without a credit fails, and so does a
    // credit without the library.
    for (const auto& [credit, soname] : libraries)
    {
        bool linked = false;
        // Matching the start ignores version suffixes. The dot in "libz." keeps a name such as
        // libzstd.so.1 from counting as zlib.
        for (const auto& n : needed)
            linked = linked || n.startsWith (soname);
        EXPECT_EQ (text.contains (credit), linked) << credit << " credited: " << text.contains (credit)
                                                   << ", linked: " << linked;
    }
    // Checked apart from the table, because this credit does not depend on the loader's list.
    EXPECT_TRUE (text.contains ("JUCE"));
}

TEST_F (DialogTest, AboutBoxFitsItsPictureAndKeepsTheTextReadableWithoutIt)
{
    AboutDialogComponent about ("1.8.8", juce::AudioProcessor::wrapperType_VST);
    EXPECT_EQ (about.getWidth(), 400);
    EXPECT_EQ (about.getHeight(), 282);
    ASSERT_TRUE (about.hasPicture());

    int size = 0;
    // The call fills in size, which the image loader needs on the next line.
    const void* png = ToolkitImages::namedPngData ("about.png", size);
    const auto picture = juce::ImageFileFormat::loadFrom (png, (size_t) size);
    // Comparing the bounds checks width and height together, 400 x 282 with the origin at zero.
    EXPECT_EQ (picture.getBounds(), about.getLocalBounds()) << "the picture fits the box exactly";

    // Light text pixels on a dark ground in the text area, with and without the picture.
    for (const bool withPicture : { true, false })
    {
        // The picture is removed from the same box, so the pass with it has to come first.
        if (! withPicture)
            about.setPicture ({});
        const auto snapshot = about.createComponentSnapshot (about.getLocalBounds());
        // The area is 381 x 48 pixels, 18288 in all. Pixels between the two limits, such as the
        // soft edges of letters, count as neither.
        int light = 0, dark = 0;
        for (int y = 112; y < 160; ++y)
            for (int x = 9; x < 390; ++x)
            {
                const float b = snapshot.getPixelAt (x, y).getBrightness();
                light += b > 0.85f ? 1 : 0;
                dark += b < 0.25f ? 1 : 0;
            }
        // Enough light pixels show that text was drawn, and three times as many dark ones show
        // that it stands on a dark ground.
        EXPECT_GT (light, 150) << (withPicture ? "with" : "without") << " the picture";
        EXPECT_GT (dark, light * 3) << (withPicture ? "with" : "without") << " the picture";
        // A point near the bottom right corner, outside the text area, must be dark even without
        // the picture.
        EXPECT_LT (snapshot.getPixelAt (395, 275).getBrightness(), 0.25f);
    }
}

TEST_F (DialogTest, AboutBoxClosesOnAClickAndOnEscape)
{
    for (const bool click : { true, false })
    {
        juce::Image shot;
        // textArea starts at brightness 0, and the loop below raises it to the brightest pixel
        // found.
        juce::Colour textArea, logoBox, lowerField;
        UiTest::Script script;
        script.onModal ([&]
                        {
                            auto* window = dynamic_cast<juce::DialogWindow*> (UiTest::topModal());
                            auto* about = window != nullptr ? window->getContentComponent() : nullptr;
                            if (about == nullptr)
                                return;
                            // The picture must be taken while the box is open, so this step comes
                            // before the one that closes it.
                            shot = UiTest::screenshot();
                            logoBox = UiTest::pixelOf (shot, *about, { 240, 20 });
                            lowerField = UiTest::pixelOf (shot, *about, { 395, 275 });
                            // Letters leave gaps, so one fixed point could miss them. The
                            // brightest of 111 pixels along row 120 is used instead.
                            for (int x = 9; x < 120; ++x)
                                if (UiTest::pixelOf (shot, *about, { x, 120 }).getBrightness() > textArea.getBrightness())
                                    textArea = UiTest::pixelOf (shot, *about, { x, 120 });
                        });
        if (click)
            script.repeatUntil (
                []
                {
                    // The click lands on the content itself, away from the title bar and its close
                    // button. It is tried again until the box has closed.
                    if (auto* window = dynamic_cast<juce::DialogWindow*> (UiTest::topModal()))
                        UiTest::clickOn (*window->getContentComponent(), { 300, 40 });
                },
                [] { return UiTest::topModal() == nullptr; });
        else
            script.pressToClose ("Escape");
        script.start();
        AboutDialogComponent about ("1.8.8");
        // The result tells the two ways apart: a click on the box ends it with 1, Escape with 0.
        EXPECT_EQ (runModalDialog ("About Tarvo2", &about), click ? 1 : 0);
        EXPECT_FALSE (script.timedOut());
        ASSERT_TRUE (shot.isValid());
        EXPECT_GT (logoBox.getBrightness(), 0.8f) << "the light logo box at the top right";
        EXPECT_LT (lowerField.getBrightness(), 0.2f) << "the dark field";
        EXPECT_GT (textArea.getBrightness(), 0.9f) << "white text on the first line";
    }
}
