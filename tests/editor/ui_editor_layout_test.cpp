// The product editor read back against the layout table: every widget where the table puts it,
// of its type, on its parameters, with its settings; the shared places showing one widget each;
// the product's widget types and pictures; the grid's further bindings; the status bar's lights
// in front of the main panel's picture.

#include "editor/toolkit/IImageDisplay.h"
#include "editor/toolkit/ToolkitImages.h"
#include "editor/widgets/ColouredRotary.h"
#include "editor/widgets/GridComponent.h"
#include "editor/widgets/GridTapComponent.h"
#include "editor/widgets/KUVCombo.h"
#include "editor/widgets/KUVVUMeter.h"
#include "editor/widgets/PartsetOpen.h"
#include "editor/widgets/PartsetSave.h"
#include "editor/widgets/PitchDisplay.h"
#include "editor/widgets/SizeableButton.h"
#include "editor/widgets/SizeableRadioButton.h"
#include "editor/widgets/ToggleRadio.h"
#include "tests/editor/ui_editor_fixture.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace
{
namespace L = EditorLayout;
namespace T = WidgetTypeId;

/** Whether the widget is of the class the table's type id names (and not a more special one). */
bool isOfType (Widget* w, int type)
{
    // A cast to a base class also succeeds for a widget of a derived class, so the plain cases
    // must refuse the special class as well: a ColouredRotary on a plain rotary row fails. Each
    // case needs a non-null cast, so a null widget gives false for every type.
    switch (type)
    {
        case T::container: return dynamic_cast<IImageDisplay*> (w) != nullptr;
        case T::rotary: return dynamic_cast<KUVRotary*> (w) != nullptr && dynamic_cast<ColouredRotary*> (w) == nullptr;
        case T::colouredRotary: return dynamic_cast<ColouredRotary*> (w) != nullptr;
        case T::button: return dynamic_cast<KUVButton*> (w) != nullptr && dynamic_cast<SizeableButton*> (w) == nullptr;
        case T::sizeableButton: return dynamic_cast<SizeableButton*> (w) != nullptr;
        case T::radioButton:
            return dynamic_cast<KUVRadioButton*> (w) != nullptr && dynamic_cast<SizeableRadioButton*> (w) == nullptr;
        case T::sizeableRadioButton:
            // The radio classes are told apart in three stages, each case refusing the next more
            // special class. A new class derived from one of these needs a refusal here too, or it
            // would pass as its base.
            return dynamic_cast<SizeableRadioButton*> (w) != nullptr && dynamic_cast<ToggleRadio*> (w) == nullptr;
        case T::toggleRadio: return dynamic_cast<ToggleRadio*> (w) != nullptr;
        case T::combo: return dynamic_cast<KUVCombo*> (w) != nullptr;
        case T::vuMeter: return dynamic_cast<KUVVUMeter*> (w) != nullptr;
        case T::grid: return dynamic_cast<GridComponent*> (w) != nullptr;
        case T::pitchDisplay: return dynamic_cast<PitchDisplay*> (w) != nullptr;
        case T::partsetOpen: return dynamic_cast<PartsetOpen*> (w) != nullptr;
        case T::partsetSave: return dynamic_cast<PartsetSave*> (w) != nullptr;
        // A type id without a case fails its row, so a new widget type in the table has to get a
        // case here before the test can pass.
        default: return false;
    }
}
} // namespace

TEST_F (UIEditorTest, EveryRowOfTheTableStandsInTheEditorAsTheTableSays)
{
    auto& e = open();
    EXPECT_EQ (e.getWidth(), 780);
    EXPECT_EQ (e.getHeight(), 515);

    // Each row is checked on its own under its id. A missing widget ends the whole test, because
    // the lines below dereference it; the other checks let the loop go on, so one run reports
    // every differing row up to that point.
    for (const auto& row : L::rows())
    {
        SCOPED_TRACE (row.id);
        auto* w = widget (row.id);
        ASSERT_NE (w, nullptr);
        EXPECT_TRUE (isOfType (w, row.type)) << "type " << row.type;
        EXPECT_EQ (e.getWidgetManager().getParentId (row.id), row.parent);
        // The parent is checked twice because the manager's record of ids and JUCE's component
        // tree are separate, and both have to agree with the table.
        EXPECT_EQ (w->getParentComponent(), widget (row.parent));

        int x = 0, y = 0, width = 0, height = 0;
        L::positionInEditor (row.id, x, y);
        L::sizeOnScreen (row, width, height);
        // The table's place is compared in the editor's coordinates. getLocalArea adds up the
        // offsets of all the parents in between, so a container that stands wrong also fails the
        // rows of the widgets inside it.
        EXPECT_EQ (e.getLocalArea (w, w->getLocalBounds()), juce::Rectangle<int> (x, y, width, height));

        // A negative first entry in the table is expected to read back as 0, so a primary
        // parameter of 0 does not tell a widget on parameter 0 from one without a parameter. For
        // the second entry 0 is a real index, and only a negative one means that the list of
        // further parameters is empty.
        EXPECT_EQ (w->getPrimaryParameter(), std::max (row.parameters[0], 0));
        const std::vector<int> further = row.parameters[1] >= 0 ? std::vector<int> { row.parameters[1] }
                                                                : std::vector<int>();
        EXPECT_EQ (w->getFurtherParameters(), further);

        // From here on the checks go by the class the widget really has, not by the row's type, so
        // derived classes take part in the checks of their bases.
        if (auto* radio = dynamic_cast<KUVRadioButton*> (w))
        {
            EXPECT_EQ (radio->getOwnValue(), row.radioValue);
            EXPECT_EQ (radio->getLastIndex(), row.radioLast);
        }
        // Rows whose first picture is 0 are not compared. For the others the table's order has to
        // be off, on, pressed.
        if (auto* s = dynamic_cast<KUVSwitch*> (w); s != nullptr && row.images[0] != 0)
            EXPECT_EQ (std::vector<int> ({ s->offImage, s->onImage, s->pressedImage }),
                       std::vector<int> (row.images.begin(), row.images.end()));
        if (auto* p = dynamic_cast<PartsetCommand*> (w))
            EXPECT_EQ (p->getPartsetKind(), row.partsetKind);
        if (auto* m = dynamic_cast<KUVVUMeter*> (w))
            EXPECT_EQ (m->getMeterIndex(), row.meterSource);
        // Only whether the knob is stepped is compared here; SteppedKnobsHaveTheirStepCounts
        // checks the number of steps for some of the knobs.
        if (auto* k = dynamic_cast<KUVRotary*> (w))
            EXPECT_EQ (k->isStepped(), row.steps > 0);
    }
}

TEST_F (UIEditorTest, EachSharedPlaceShowsOneWidgetAfterOpening)
{
    open();
    // The ids are taken by value so that a call can pass a braced list. Comparing the count with 1
    // catches an empty place as well as two widgets on top of each other.
    const auto countVisible = [this] (std::vector<int> ids) {
        return std::count_if (ids.begin(), ids.end(), [this] (int id) { return visible (id); });
    };
    std::vector<int> voices, lfoBoxes;
    for (int v = 1; v <= 5; ++v)
        voices.push_back (L::voicePanel (v));
    for (int k = 0; k < 4; ++k)
        lfoBoxes.push_back (L::kFirstLfoBox + k);

    EXPECT_EQ (countVisible (voices), 1);
    EXPECT_EQ (countVisible (lfoBoxes), 1);
    EXPECT_EQ (countVisible ({ L::kLfoPanel, L::kTrackingPanel }), 1);
    for (int v = 1; v <= 5; ++v)
    {
        SCOPED_TRACE (v);
        const int b = L::voicePanel (v);
        // One widget of each pair has to count as visible on all five pages, although just one
        // page is shown. The count therefore goes by each widget's own visibility and not by
        // whether its page can be seen.
        EXPECT_EQ (countVisible ({ b + L::VoiceOffset::delayTime, b + L::VoiceOffset::syncTime }), 1);
        EXPECT_EQ (countVisible ({ b + L::VoiceOffset::tune, b + L::VoiceOffset::diatonicTune }), 1);
    }
    for (int n = 1; n <= 4; ++n)
        EXPECT_EQ (countVisible ({ L::lfoRate (n), L::lfoSyncRate (n) }), 1) << "LFO " << n;
}

TEST_F (UIEditorTest, OpeningOnVoiceThreeShowsOnlyItsPageAndSelectsItsRadio)
{
    // The value is set before open(), so the editor has to pick it up from the core while it opens
    // rather than from a later change. 0.5 * 5 = 2.5 truncates to item 2; pages count from 1 and
    // radios from 0, which gives voice 3 and k == 2.
    core->setParameter (0, 0.5f); // "VisibleVoice": item 2 of 5
    open();
    for (int v = 1; v <= 5; ++v)
        EXPECT_EQ (visible (L::voicePanel (v)), v == 3) << "voice " << v;
    for (int k = 0; k < 5; ++k)
        EXPECT_EQ (dynamic_cast<KUVRadioButton*> (widget (L::kFirstVoiceRadio + k))->isSelected(), k == 2) << k;
}

TEST_F (UIEditorTest, TheProductsWidgetTypesAndPicturesAreRegistered)
{
    auto& e = open();
    for (int type : { 61680, 61681, 61682, 61683, 61684, 61685 })
        EXPECT_EQ (e.getWidgetTypes().count (type), 1u) << type;

    // The list holds each id from 1 to 45 once and is compared in sequence, so moving an id fails
    // just as leaving one out does.
    const std::vector<int> order { 12, 13, 14, 2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 42, 43, 44, 45,
                                   39, 40, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 20,
                                   21, 22, 23, 38, 15, 16, 17, 18, 19, 41, 1 };
    EXPECT_EQ (UIEditor::productImageIds(), order);
    for (int id : order)
    {
        int size = 0;
        // An id without embedded PNG data is expected to be absent from the image manager, so such
        // a picture does not fail the test. The size is filled in by the call and not used.
        const bool builtIn = ToolkitImages::pngData (id, size) != nullptr;
        EXPECT_EQ (e.getImageManager()->hasImage (id), builtIn) << "image " << id;
    }
}

TEST_F (UIEditorTest, TheGridIsToldOfItsSixtyTwoParametersBeforeTheTrackingPanelIsBuilt)
{
    auto& e = open();
    // Seven parameters come first, then eleven for each of the five voices, 7 + 5 * 11 = 62. A
    // voice's parameters lie 26 apart from the next one's: offset 11 gives 11 for the first voice
    // and 115 for the fifth. The order counts in the comparison.
    std::vector<int> expected { 133, 134, 0, 131, 132, 135, 136 };
    for (int v = 0; v < 5; ++v)
        for (int offset : { 11, 12, 4, 6, 7, 9, 10, 2, 3, 1, 5 })
            expected.push_back (offset + 26 * v);

    std::vector<int> gridParameters;
    // The last index of the grid has to lie before the first one of widget 20008. If 20008 has no
    // binding its index stays 0, and the comparison fails because nothing unsigned is below 0.
    size_t lastGridBinding = 0, firstTrackingBinding = 0;
    const auto bindings = e.getBindings().getBindings();
    for (size_t i = 0; i < bindings.size(); ++i)
    {
        if (bindings[i].widgetId == L::kGrid)
        {
            gridParameters.push_back (bindings[i].parameterIndex);
            lastGridBinding = i;
        }
        if (bindings[i].widgetId == 20008 && firstTrackingBinding == 0)
            firstTrackingBinding = i;
    }
    EXPECT_EQ (gridParameters, expected);
    EXPECT_LT (lastGridBinding, firstTrackingBinding);

    // Told as a user would see it: voice 2 switched on shows its handle on the grid.
    auto* grid = dynamic_cast<GridComponent*> (widget (L::kGrid));
    ASSERT_NE (grid, nullptr);
    // 27 is offset 1 of the second voice, 1 + 26 * 1, and getTap counts from 0, so it is tap 1
    // that has to appear.
    change (27, 1.0f); // "On2"
    EXPECT_TRUE (grid->getTap (1)->isVisible());
    change (27, 0.0f);
    EXPECT_FALSE (grid->getTap (1)->isVisible());
}

TEST_F (UIEditorTest, TheStatusBarsLightsAndLabelShowInFrontOfTheMainPanel)
{
    auto& e = open();
    auto* root = widget (L::kRoot);
    ASSERT_NE (root, nullptr);
    // JUCE paints children in index order, so the higher index lies in front. A status bar that is
    // not a child of the root would give -1 and fail.
    EXPECT_GT (root->getIndexOfChildComponent (widget (EditorBase::statusBar)),
               root->getIndexOfChildComponent (widget (L::kMainPanel)));

    // The lights at (749, 496) and (763, 496) draw their resting pictures, whatever the main
    // panel's picture holds there.
    const auto shot = snapshot();
    struct Light
    {
        int id, image, x, y;
    };
    for (const auto& c : { Light { EditorBase::secondLight, EditorBase::kSecondLightOff, 749, 496 },
                           Light { EditorBase::midiLight, EditorBase::kMidiLightOff, 763, 496 } })
    {
        SCOPED_TRACE (c.id);
        auto* light = widget (c.id);
        ASSERT_NE (light, nullptr);
        EXPECT_EQ (e.getLocalArea (light, light->getLocalBounds()).getPosition(), juce::Point<int> (c.x, c.y));
        const auto picture = e.getImageManager()->getImage (c.image);
        ASSERT_TRUE (picture.isValid());
        // Only fully opaque pixels are compared, since a translucent one is blended with what lies
        // behind it and would differ from the picture. Pixel (2, 3) of the first light is looked
        // up at (751, 499), which needs a snapshot at one pixel per unit. Counting first gives one
        // failure per light instead of one per pixel.
        int differing = 0;
        for (int y = 0; y < picture.getHeight(); ++y)
            for (int x = 0; x < picture.getWidth(); ++x)
                if (picture.getPixelAt (x, y).getAlpha() == 255)
                    differing += shot.getPixelAt (c.x + x, c.y + y) != picture.getPixelAt (x, y) ? 1 : 0;
        EXPECT_EQ (differing, 0);
    }

    // The picture is written only when the variable is set, and a stream that cannot be opened is
    // passed over, so the result of the test does not depend on it.
    if (const char* folder = std::getenv ("TARVO2_SNAPSHOT_DIR"))
    {
        const auto file = juce::File (folder).getChildFile ("ui_editor.png");
        // JUCE's file output stream appends to an existing file, so without the deletion a new
        // picture would be written behind the old one.
        file.deleteFile();
        if (auto out = file.createOutputStream())
            juce::PNGImageFormat().writeImageToStream (shot, *out);
    }
}
