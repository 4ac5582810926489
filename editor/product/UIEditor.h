#pragma once
// The product's editor: the toolkit's frame (EditorBase) with the effect's main panel inside.
// It registers the product's widget types and pictures, builds every control from the layout
// table (EditorLayout, the same rows the artwork generator paints from), tells the XY grid of
// the voice settings it draws, and keeps the shared places of the panel (voice pages, LFO
// boxes, bottom panels, alternative knobs) showing the one the parameters choose. After a
// program or state load it clears the level meters' clip lights.
//
// Everything here runs on the message thread.

#include "editor/EditorBase.h"
#include "editor/layout/EditorLayout.h"
#include "editor/product/UIDisplayState.h"
#include "editor/product/VisibilityRules.h"

#include <vector>

class KUVRotary;

class UIEditor final : public EditorBase
{
public:
    static constexpr int kWidth = EditorLayout::kEditorWidth, kHeight = EditorLayout::kEditorHeight;

    /** Builds the whole editor on the core. */
    explicit UIEditor (PluginCore* core);
    /** Frees the rules, then the base stops the timer and deletes the widgets. */
    ~UIEditor() override;

    //==============================================================================
    /** The product has no editor command of its own: always false. */
    bool handleCommand (int command, int argument) override;
    /** Keeps the display state of the 13 parameters that choose what shows, and applies their
        rules; every other parameter is left to its widgets. */
    void parameterChanged (int parameterIndex, float normalisedValue) override;
    /** Nothing to do: the widgets were told already. */
    void parameterStateChanged (int parameterIndex, const ClosedParameterInternal& state) override;
    /** Clears the clip lights of the four level meters (at the next event pass; repeated loads
        before it leave one request per meter). */
    void stateLoaded() override;

    //==============================================================================
    /** Item index of the parameter's current value: trunc(value x n), at most n - 1, with n the
        parameter's number of items. */
    int readItemIndex (int parameterIndex);
    /** Item index > 0 of the current value. */
    bool readItemFlag (int parameterIndex);
    /** Item index of a given value of the parameter. */
    int toItemIndex (int parameterIndex, float normalisedValue);

    const UIDisplayState& getDisplayState() const noexcept { return state; }
    const VisibilityRules& getVisibilityRules() const noexcept { return rules; }

    //==============================================================================
    /** Nearest-point snapping to the 25 semitones of -12 to +12. */
    static void setTuneDetents (KUVRotary& knob);
    /** Nearest-point snapping to the 15 scale steps of -7 to +7 (none at 0.5). */
    static void setDiatonicDetents (KUVRotary& knob);

    /** The product's pictures (1 to 45) in the order the editor registers them. */
    static const std::vector<int>& productImageIds();
    /** The parameters the XY grid is bound to besides its own creation, in binding order (62). */
    static const std::vector<int>& gridParameters();

private:
    void registerProductWidgetTypes();
    void registerProductImages();
    /** Creates every row of the layout table with its settings (UIEditorLayout.cpp). */
    void buildLayout();
    void applySettings (Widget& widget, const EditorLayout::Row& row);
    void bindGrid();
    void readDisplayState();
    void addRules();

    VisibilityRules rules;
    UIDisplayState state;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UIEditor)
};
