// The product editor's widgets, created row by row from the layout table with the settings each
// row carries, applied before the next widget is made.

#include "editor/product/UIEditor.h"

#include "editor/toolkit/IImageDisplay.h"
#include "editor/widgets/KUVRadioButton.h"
#include "editor/widgets/KUVRotary.h"
#include "editor/widgets/KUVVUMeter.h"
#include "editor/widgets/PartsetCommand.h"

#include <algorithm>

namespace
{
namespace L = EditorLayout;

bool hasImages (const L::Row& row) { return row.images[0] != 0; }
} // namespace

void UIEditor::buildLayout()
{
    bool gridBound = false;
    for (const auto& row : L::rows())
    {
        // The grid hears of every voice setting it draws: bound right after its group, before
        // the tracking panel's controls.
        if (! gridBound && row.parent == L::kTrackingPanel)
        {
            bindGrid();
            gridBound = true;
        }

        int parameters[WidgetManager::kMaxParameters];
        std::fill (std::begin (parameters), std::end (parameters), -1);
        std::copy (row.parameters.begin(), row.parameters.end(), parameters);

        auto* widget = createWidget (row.parent, row.type, row.id, parameters, row.x, row.y, row.width, row.height,
                                     row.visible);
        jassert (widget != nullptr); // every type of the table is registered before the layout
        if (widget != nullptr)
            applySettings (*widget, row);
    }
    if (! gridBound)
        bindGrid();

    // The tracking knobs' steps come last, looked up again now that every widget exists.
    for (const auto& row : L::rows())
        if (row.stepsAfterLayout)
            if (auto* knob = dynamic_cast<KUVRotary*> (getWidgetManager().findWidget (row.id)))
                knob->setSteps (row.steps);
}

void UIEditor::applySettings (Widget& widget, const EditorLayout::Row& row)
{
    if (auto* radio = dynamic_cast<KUVRadioButton*> (&widget); radio != nullptr && row.radioLast > 0)
        radio->setRadioValue (row.radioValue, row.radioLast);

    if (auto* toggle = dynamic_cast<KUVSwitch*> (&widget); toggle != nullptr && hasImages (row))
        toggle->setImages (row.images[0], row.images[1], row.images[2]);

    if (auto* partset = dynamic_cast<PartsetCommand*> (&widget))
    {
        partset->setPartsetKind (row.partsetKind);
        partset->setImages (row.images[0], row.images[1], row.images[2]);
    }
    else if (auto* panel = dynamic_cast<IImageDisplay*> (&widget); panel != nullptr && hasImages (row))
    {
        panel->showImage (row.images[0]);
    }

    if (auto* knob = dynamic_cast<KUVRotary*> (&widget))
    {
        if (row.steps > 0 && ! row.stepsAfterLayout)
            knob->setSteps (row.steps);
        switch (row.detents)
        {
            case L::Detents::tune: setTuneDetents (*knob); break;
            case L::Detents::diatonic: setDiatonicDetents (*knob); break;
            case L::Detents::single:
                knob->setSnapMode (KUVRotary::magneticPoints);
                knob->addSnapPoint (row.detent);
                break;
            case L::Detents::none: break;
        }
    }

    if (auto* meter = dynamic_cast<KUVVUMeter*> (&widget))
    {
        meter->setMeterSource (row.meterSource);
        // The pair is linked both ways once its second meter exists.
        if (auto* partner = dynamic_cast<KUVVUMeter*> (getWidgetManager().findWidget (row.linkedMeter)))
        {
            meter->addLinkedMeter (partner);
            partner->addLinkedMeter (meter);
        }
    }
}
