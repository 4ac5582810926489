/*
 * Asks for one line of text in a modal window and hands it back only when it was accepted. show()
 * puts a NameCmpnt on its stack and blocks in runModalDialog(); OK and Return go through
 * validateAndClose(), Cancel and Escape through close (0). The result code tells the two apart,
 * and the accepted text waits in the component's name until show() copies it out.
 */
#include "editor/dialogs/GenericNameDlg.h"

#include "editor/dialogs/KUVModalDialogWindow.h"
#include "editor/toolkit/ImageManager.h"
#include "editor/toolkit/KUVLookAndFeel.h"

namespace
{
juce::Image imageOf (ImageManager* images, int id)
{
    return images != nullptr ? images->getImage (id) : juce::Image();
}

void setButtonImages (juce::ImageButton& b, ImageManager* images, int normal, int highlighted, int pressed)
{
    // JUCE takes the normal, mouse-over and pressed images in this order. The callers' ids do not
    // run that way: OK is 10046, with 10048 for the mouse over it and 10047 when pressed.
    b.setImages (false, false, true, imageOf (images, normal), 1.0f, {}, imageOf (images, highlighted), 1.0f, {},
                 imageOf (images, pressed), 1.0f, {});
}
} // namespace

bool GenericNameDlg::Validator::validate (const juce::String&)
{
    return true;
}

GenericNameDlg::NameCmpnt::NameCmpnt (const juce::String& initialText, Validator* v, ImageManager* imageManager)
    : name (initialText), validator (v), images (imageManager),
      font (getKuvDefaultFontHeight(), juce::Font::plain)
{
    addAndMakeVisible (nameField);
    nameField.setFont (font);
    nameField.setSelectAllWhenFocused (true);
    nameField.setText (initialText, false);
    nameField.setExplicitFocusOrder (1);
    nameField.addListener (this);

    setButtonImages (okButton, images, 10046, 10048, 10047);
    setButtonImages (cancelButton, images, 10049, 10051, 10050);
    int order = 2;
    for (auto* b : { &okButton, &cancelButton })
    {
        addAndMakeVisible (b);
        b->setWantsKeyboardFocus (true);
        b->setExplicitFocusOrder (order++);
        b->addListener (this);
    }
    // Last, because the size change calls resized(), which places the children. At 340 x 70 OK
    // lands at 192, 38 and Cancel at 264, 38.
    setSize (340, 70);
}

GenericNameDlg::NameCmpnt::~NameCmpnt()
{
    nameField.removeListener (this);
    okButton.removeListener (this);
    cancelButton.removeListener (this);
}

void GenericNameDlg::NameCmpnt::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff484848));
    const auto label = imageOf (images, 10072);
    if (label.isValid())
        g.drawImageAt (label, 41, 15);
}

void GenericNameDlg::NameCmpnt::resized()
{
    nameField.setBounds (80, 10, 249, 22);
    okButton.setBounds (getWidth() - 148, getHeight() - 32, 66, 24);
    cancelButton.setBounds (getWidth() - 76, getHeight() - 32, 66, 24);
}

void GenericNameDlg::NameCmpnt::validateAndClose()
{
    auto candidate = nameField.getText().trim();
    // An empty name is not turned away here; that is left to the validator, and without one every
    // text passes.
    if (validator != nullptr && ! validator->validate (candidate))
        return;
    // Stored before closing, since show() reads it once the loop has returned.
    name = candidate;
    close (1);
}

void GenericNameDlg::NameCmpnt::close (int result)
{
    if (auto* window = findParentDialogWindow (this))
        window->exitModalState (result);
}

void GenericNameDlg::NameCmpnt::buttonClicked (juce::Button* button)
{
    if (button == &okButton)
        validateAndClose();
    else if (button == &cancelButton)
        close (0);
}

void GenericNameDlg::NameCmpnt::textEditorReturnKeyPressed (juce::TextEditor&)
{
    validateAndClose();
}

void GenericNameDlg::NameCmpnt::textEditorEscapeKeyPressed (juce::TextEditor&)
{
    close (0);
}

void GenericNameDlg::NameCmpnt::focusOfChildComponentChanged (FocusChangeType)
{
    // The field has already selected its text by the time its parent is told, so this affects
    // later focus changes only.
    if (nameField.hasKeyboardFocus (false))
        nameField.setSelectAllWhenFocused (false);
}

bool GenericNameDlg::show (juce::String& result, const juce::String& title, const juce::String& initialText,
                           Validator* validator, ImageManager* images)
{
    NameCmpnt content (initialText, validator, images);
    if (runModalDialog (title, &content) == 0)
        return false;
    result = content.getText();
    return true;
}
