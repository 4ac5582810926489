#pragma once
// The name dialog: a text field with OK and Cancel; a validator decides whether a name is
// taken (and explains itself with its own alerts when it is not).

#include <juce_gui_basics/juce_gui_basics.h>

class ImageManager;

class GenericNameDlg
{
public:
    /** Decides whether a name is accepted; the base accepts every name. */
    class Validator
    {
    public:
        virtual ~Validator() = default;
        /** True to accept the (trimmed) name; false keeps the dialog open. */
        virtual bool validate (const juce::String& name);
    };

    /** The dialog's content: "Name:", the field, OK and Cancel; 340 x 70. */
    class NameCmpnt : public juce::Component,
                      public juce::Button::Listener,
                      public juce::TextEditor::Listener
    {
    public:
        NameCmpnt (const juce::String& initialText, Validator* validator, ImageManager* images);
        ~NameCmpnt() override;

        /** The accepted name, once OK closed the dialog. */
        juce::String getText() const { return name; }

        /** Trims the field's text and closes the dialog with 1 when the validator accepts it. */
        void validateAndClose();

        void paint (juce::Graphics&) override;
        void resized() override;
        void buttonClicked (juce::Button*) override;
        void textEditorReturnKeyPressed (juce::TextEditor&) override;
        void textEditorEscapeKeyPressed (juce::TextEditor&) override;
        /** The name offered is selected when the field first takes the focus, so typing replaces
            it; when the focus comes back later (from another instance's editor), what the user
            typed stays as it was, the caret where it was. */
        void focusOfChildComponentChanged (FocusChangeType) override;

        juce::TextEditor& getNameField() noexcept { return nameField; }

    private:
        void close (int result);

        juce::String name;
        Validator* validator;
        ImageManager* images;
        juce::Font font;
        juce::TextEditor nameField;
        juce::ImageButton okButton { "OK" }, cancelButton { "Cancel" };

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NameCmpnt)
    };

    /** Asks for a name in a modal dialog. True, with result set, when a name was accepted;
        false (result untouched) on Cancel, Escape or the close button. */
    static bool show (juce::String& result, const juce::String& title, const juce::String& initialText,
                      Validator* validator, ImageManager* images);
};
