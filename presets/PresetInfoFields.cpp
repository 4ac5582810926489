/*
 * Builds and fills the four text editors of the info column. The editors live in one array whose
 * order (Name, Author, Notes, Tags) is shared by the constructor's tables and the header's
 * accessors, so a change to one must be made in the others. A program's text is parsed into four
 * strings that go through the same filling method as plain values.
 */
#include "presets/PresetInfoFields.h"

#include "core/PresetXml.h"
#include "presets/PresetPanelLayout.h"

PresetInfoFields::PresetInfoFields (juce::Component& parent, juce::TextEditor::Listener& listener, const juce::Font& font,
                                    int panelWidth)
{
    const auto layout = PresetPanelLayout::of (panelWidth, 0);
    const juce::Rectangle<int> bounds[] = { layout.name, layout.author, layout.notes, layout.tags };
    const char* names[] = { "Name", "Author", "Notes", "Tags" };
    for (int i = 0; i < 4; ++i)
    {
        auto& f = fields[i];
        f = std::make_unique<juce::TextEditor> (names[i]);
        f->setFont (font);
        f->setBounds (bounds[i]);
        f->addListener (&listener);
        f->setExplicitFocusOrder (4 + i);
        parent.addAndMakeVisible (*f);
    }
    for (auto* multi : { &notes(), &tags() })
    {
        multi->setMultiLine (true, true);
        multi->setScrollbarsShown (true);
    }
    // Notes alone takes Return as a line break; in Tags, though it is multi-line, Return goes to
    // the listener instead.
    notes().setReturnKeyStartsNewLine (true);
}

PresetInfoFields::~PresetInfoFields() = default;

void PresetInfoFields::show (const juce::String& nameText, const juce::String& authorText, const juce::String& notesText,
                             const juce::String& tagsText)
{
    name().setText (nameText, true);
    author().setText (authorText, false);
    notes().setText (notesText, true);
    tags().setText (tagsText, true);
}

void PresetInfoFields::showProgram (const juce::String& programXml)
{
    const auto root = PresetXml::parse (programXml);
    // Without a parsed root each lookup gives an empty string, so the fields of the previous
    // program are cleared rather than left standing.
    auto attribute = [&] (const char* key) { return root != nullptr ? PresetXml::getAttribute (*root, key) : juce::String(); };
    show (attribute ("Name"), attribute ("Author"), attribute ("Notes"), attribute ("Tags"));
}

void PresetInfoFields::makeReadOnly()
{
    for (auto& f : fields)
    {
        f->setReadOnly (true);
        f->setCaretVisible (false);
        f->setEnabled (false);
    }
}

void PresetInfoFields::setVisible (bool visible)
{
    for (auto& f : fields)
        f->setVisible (visible);
}

bool PresetInfoFields::isField (const juce::TextEditor* editor) const noexcept
{
    // Compares addresses, not contents; a null editor matches none, as the constructor has filled
    // all four.
    for (auto& f : fields)
        if (f.get() == editor)
            return true;
    return false;
}
