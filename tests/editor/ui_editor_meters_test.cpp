// The product editor's level meters on the real core: a loud block lights their clip lights, a
// click on one meter clears it and its partner, and a program load clears all four.

#include "engine/module/mox_ug_meter.h"
#include "editor/widgets/EngineModuleAccess.h"
#include "editor/widgets/KUVVUMeter.h"
#include "tests/editor/test_window.h"
#include "tests/editor/ui_editor_fixture.h"

#include <map>
#include <tuple>
#include <string>

namespace
{
namespace L = EditorLayout;

/** The meter widgets and the engine's level-meter module each reads. */
const std::map<int, int> kMeterSources { { L::kInputMeterLeft, 9 }, { L::kInputMeterRight, 10 },
                                         { L::kOutputMeterLeft, 11 }, { L::kOutputMeterRight, 12 } };

class UIEditorMeters : public UIEditorTest
{
protected:
    /** The engine's record a meter widget reads. */
    LevelRecord* recordOf (int meterId)
    {
        auto* w = widget (meterId);
        if (w == nullptr)
            return nullptr;
        return static_cast<LevelRecord*> (const_cast<void*> (
            EngineModuleAccess::query (w->getContext(), KUVVUMeter::kMeterChain, kMeterSources.at (meterId))));
    }

    bool clipped (int meterId)
    {
        auto* r = recordOf (meterId);
        return r != nullptr && r->clip.load();
    }

    /** One block far above full scale through the core: every meter on the way clips. */
    void playLoudBlock()
    {
        juce::AudioBuffer<float> buffer (2, 512);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                buffer.setSample (ch, i, i % 2 == 0 ? 4.0f : -4.0f);
        juce::MidiBuffer midi;
        core->processBlock (buffer, midi);
    }
};
} // namespace

TEST_F (UIEditorMeters, EachMeterReadsItsOwnModule)
{
    open();
    for (const auto& [id, source] : kMeterSources)
    {
        SCOPED_TRACE (id);
        auto* meter = dynamic_cast<KUVVUMeter*> (widget (id));
        ASSERT_NE (meter, nullptr);
        EXPECT_EQ (meter->getMeterIndex(), source);
        EXPECT_TRUE (meter->hasSource());
    }
}

TEST_F (UIEditorMeters, AClickOnAMeterClearsItAndItsPartnerOnly)
{
    auto& e = open();
    TestWindow::showAtOrigin (e);
    TestWindow::Pointer pointer;
    for (const auto& [clicked, partner, other] : { std::tuple<int, int, int> { 20004, 20005, 20006 },
                                                   std::tuple<int, int, int> { 20007, 20006, 20005 } })
    {
        SCOPED_TRACE (clicked);
        playLoudBlock();
        ASSERT_TRUE (clipped (clicked) && clipped (partner) && clipped (other));

        pointer.click (widget (clicked)->getScreenBounds().getCentre());
        EXPECT_FALSE (clipped (clicked));
        EXPECT_FALSE (clipped (partner)) << "the partner's light goes too";
        EXPECT_TRUE (clipped (other)) << "the other pair keeps its light";
    }
}

TEST_F (UIEditorMeters, AProgramLoadClearsEveryClipLightAtTheNextEventPass)
{
    auto& e = open();
    juce::MemoryBlock state;
    core->getStateInformation (state);
    playLoudBlock();
    for (const auto& [id, source] : kMeterSources)
        ASSERT_TRUE (clipped (id)) << id;

    core->setStateInformation (state.getData(), (int) state.getSize());
    e.pollStatusFlags();
    e.processUIEvents();
    for (const auto& [id, source] : kMeterSources)
        EXPECT_FALSE (clipped (id)) << id;
}
