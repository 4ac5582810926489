#pragma once
// The preset browser's info column: the Name, Author, Notes and Tags fields of a program.
// Editable while saving; read-only, without caret and disabled while loading or editing the
// program-change list.

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class PresetInfoFields
{
public:
    /** Makes the four fields as children of parent with the font and the listener, at the
        column's places for a panel of that width, with focus orders 4 to 7. */
    PresetInfoFields (juce::Component& parent, juce::TextEditor::Listener& listener, const juce::Font& font, int panelWidth);
    ~PresetInfoFields();

    juce::TextEditor& name() noexcept { return *fields[0]; }
    juce::TextEditor& author() noexcept { return *fields[1]; }
    juce::TextEditor& notes() noexcept { return *fields[2]; }
    juce::TextEditor& tags() noexcept { return *fields[3]; }

    /** Fills the fields; Author without a change notification, the others with one. */
    void show (const juce::String& nameText, const juce::String& authorText, const juce::String& notesText,
               const juce::String& tagsText);
    /** The program text's Name, Author, Notes and Tags; a text that does not parse empties them. */
    void showProgram (const juce::String& programXml);

    /** Read-only, no caret, disabled: the column only shows. */
    void makeReadOnly();
    void setVisible (bool visible);
    bool isField (const juce::TextEditor* editor) const noexcept;

private:
    std::unique_ptr<juce::TextEditor> fields[4];

    JUCE_DECLARE_NON_COPYABLE (PresetInfoFields)
};
