#include "standalone/KUVTempo.h"

#include "core/CoreInterfaces.h"
#include "editor/toolkit/BitmapText.h"
#include "editor/toolkit/ImageManager.h"
#include "editor/toolkit/KUVLookAndFeel.h"

#include <cmath>

KUVTempo::KUVTempo()
{
    setFixedSize (kWidth, kHeight);
    setSize (kWidth, kHeight);
}

KUVTempo::~KUVTempo()
{
    cancelPendingUpdate();
    if (tempoEditor != nullptr)
        tempoEditor->removeListener (this);
}

float KUVTempo::dragTempo (float startTempo, float pixelsDown, bool fine) noexcept
{
    float value = startTempo - pixelsDown / 5.0f;
    value = juce::jlimit (kMinTempo, kMaxTempo, value);
    return fine ? value : std::trunc (value);
}

float KUVTempo::typedTempo (const juce::String& text) noexcept
{
    return juce::jlimit (kMinTempo, kMaxTempo, text.getFloatValue());
}

juce::String KUVTempo::formatTempo (float bpm) { return juce::String (bpm, 2); }

void KUVTempo::drawField (juce::Graphics& g, const juce::String& text, ImageManager& images, int width)
{
    // The picture (a crotchet, an equals sign and the dark box), then the digits from the
    // toolkit's digit sheet, the last one ending two pixels inside the right edge.
    if (images.hasImage (kFieldImage))
        g.drawImageAt (images.getImage (kFieldImage), 0, 0);
    drawBitmapDigitsRight (g, text, width - 2, 2, images);
}

void KUVTempo::paint (juce::Graphics& g)
{
    if (auto* images = getContext().images)
        drawField (g, formatTempo (tempo), *images, getWidth());
}

void KUVTempo::setTempoOnCore (float bpm)
{
    if (auto* transport = dynamic_cast<ITransport*> (getContext().stateValues))
        transport->setTempo (bpm);
}

void KUVTempo::mouseDown (const juce::MouseEvent&)
{
    if (auto* transport = dynamic_cast<ITransport*> (getContext().stateValues))
        dragStartTempo = transport->getTempo();
}

void KUVTempo::mouseDrag (const juce::MouseEvent& e)
{
    if (tempoEditor != nullptr)
        return;
    tempo = dragTempo (dragStartTempo, (float) e.getDistanceFromDragStartY(), e.mods.isShiftDown());
    setTempoOnCore (tempo);
    repaint();
}

void KUVTempo::mouseDoubleClick (const juce::MouseEvent&)
{
    if (tempoEditor != nullptr)
        return;

    tempoEditor = std::make_unique<juce::TextEditor> (juce::String(), 0);
    tempoEditor->setFont (juce::Font (getKuvDefaultFontHeight(), juce::Font::plain));
    tempoEditor->setPopupMenuEnabled (false);
    tempoEditor->addListener (this);
    tempoEditor->setBounds (11, 0, getWidth() - 12, getHeight());
    tempoEditor->setSelectAllWhenFocused (true);
    tempoEditor->setText (formatTempo (tempo), false);
    tempoEditor->setInputRestrictions (6, "0123456789.");
    addAndMakeVisible (*tempoEditor);
    tempoEditor->grabKeyboardFocus();
}

void KUVTempo::textEditorTextChanged (juce::TextEditor&) {}
void KUVTempo::textEditorReturnKeyPressed (juce::TextEditor&) { closeTextField(); }
void KUVTempo::textEditorEscapeKeyPressed (juce::TextEditor&) { closeTextField(); }
void KUVTempo::textEditorFocusLost (juce::TextEditor&) { closeTextField(); }

void KUVTempo::commitText()
{
    if (tempoEditor == nullptr)
        return;
    tempo = typedTempo (tempoEditor->getText());
    setTempoOnCore (tempo);
    repaint();
}

void KUVTempo::closeTextField()
{
    if (tempoEditor == nullptr)
        return;

    commitText();
    // Closed before it leaves the screen, so the focus change that removing it causes finds
    // no open field and commits nothing twice. The field itself is still inside its own
    // callback: it is deleted once that has returned.
    auto closed = std::move (tempoEditor);
    closed->removeListener (this);
    removeChildComponent (closed.get());
    retiredEditor = std::move (closed);
    triggerAsyncUpdate();
}

void KUVTempo::handleAsyncUpdate() { retiredEditor.reset(); }
