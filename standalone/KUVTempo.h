#pragma once
// The standalone program's tempo field (55 x 15): shows the tempo with two decimals in the
// toolkit's bitmap digits on its picture (image 10013), drags
// vertically (1 BPM per 5 pixels, Shift keeps the decimals) and takes a typed tempo after a
// double-click. Every new tempo goes to the core through ITransport::setTempo, reached from
// the core's IGetStateValue in the widget's context. Widget type 9, standalone program only.

#include "editor/toolkit/Widget.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class ImageManager;

class KUVTempo : public Widget,
                 public juce::TextEditor::Listener,
                 private juce::AsyncUpdater
{
public:
    static constexpr float kMinTempo = 30.0f;
    static constexpr float kMaxTempo = 255.0f;
    static constexpr int kWidth = 55;
    static constexpr int kHeight = 15;
    /** The field's picture: a crotchet and an equals sign at the left, a dark box for the digits. */
    static constexpr int kFieldImage = 10013;

    KUVTempo();
    ~KUVTempo() override;

    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;

    void textEditorTextChanged (juce::TextEditor&) override;
    void textEditorReturnKeyPressed (juce::TextEditor&) override;
    void textEditorEscapeKeyPressed (juce::TextEditor&) override;
    void textEditorFocusLost (juce::TextEditor&) override;

    /** Takes the open text field's number (clamped to 30..255, decimals kept) as the tempo. */
    void commitText();

    /** The shown tempo. */
    float getTempo() const noexcept { return tempo; }
    /** The text field while it is open, else null. */
    juce::TextEditor* getTextField() const noexcept { return tempoEditor.get(); }

    /** The tempo a drag gives: start - dy / 5, clamped, whole BPM unless fine. */
    static float dragTempo (float startTempo, float pixelsDown, bool fine) noexcept;
    /** The tempo a typed text gives: its number clamped; not a number gives the minimum. */
    static float typedTempo (const juce::String& text) noexcept;
    /** The shown text: two decimals, "120.00". */
    static juce::String formatTempo (float bpm);
    /** Draws the field's picture and the text's digits right-aligned in a field of the width
        (also used to check screenshots). */
    static void drawField (juce::Graphics& g, const juce::String& text, ImageManager& images, int width);

private:
    void setTempoOnCore (float bpm);
    void closeTextField();
    void handleAsyncUpdate() override;

    float tempo = 120.0f;
    float dragStartTempo = 120.0f;
    std::unique_ptr<juce::TextEditor> tempoEditor;
    /** A closed text field, deleted after the callback that closed it has returned. */
    std::unique_ptr<juce::TextEditor> retiredEditor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KUVTempo)
};
