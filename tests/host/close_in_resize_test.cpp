// A host that answers the editor's resize by closing it, or by closing it and opening it again
// in the same window, or by closing the whole instance. The resize comes from inside JUCE: the
// host's content scale (effVendorSpecific "PreS" "AeCs") makes JUCE size the editor again and
// ask the host to fit its window (audioMasterCanDo "sizeWindow", audioMasterSizeWindow), with
// JUCE's editor frame still on the stack. Whatever the host does there must not delete that
// frame beneath it; once the host's call has returned, the editor is as the host last asked:
// open and painted in its window, or closed.

#include "editor_host.h"
#include "tools/hostkit/HostKit.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>

#ifndef TARVO2_VST_PATH
 #error "TARVO2_VST_PATH must name the built VST .so"
#endif

using namespace tarvo2::hostkit;
using namespace tarvo2::testhost;

namespace
{
enum class Answer
{
    closeEditor,        // effEditClose
    closeAndReopen,     // effEditClose, effEditGetRect, effEditOpen in the same window
    closeAndReopenTwice, // the same twice over
    closeInstance       // effClose
};

struct ResizeCase
{
    const char* name;
    Answer answer;
};

[[maybe_unused]] void PrintTo (const ResizeCase& c, std::ostream* os) { *os << c.name; }

struct HostSide
{
    AEffect* effect = nullptr;
    unsigned long window = 0;
    Answer answer = Answer::closeEditor;
    std::atomic<bool> armed { false };
    std::atomic<int> sizeRequests { 0 }, reopened { 0 };
};
std::atomic<HostSide*> side { nullptr };

void openAgain (HostSide& h)
{
    dispatch (h.effect, effEditClose);
    ERect* rect = nullptr;
    dispatch (h.effect, effEditGetRect, 0, 0, &rect);
    if (dispatch (h.effect, effEditOpen, 0, 0, reinterpret_cast<void*> (h.window)) != 0)
        ++h.reopened;
}

VstIntPtr resizingHost (AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void* ptr, float)
{
    if (opcode == audioMasterVersion)
        return 2400;
    auto* h = side.load();
    if (opcode == audioMasterCanDo)
        return ptr != nullptr && std::strcmp (static_cast<const char*> (ptr), "sizeWindow") == 0 ? 1 : 0;
    if (opcode != audioMasterSizeWindow || h == nullptr)
        return 0;
    ++h->sizeRequests;
    if (! h->armed.exchange (false))
        return 1;
    switch (h->answer)
    {
        case Answer::closeEditor:
            dispatch (h->effect, effEditClose);
            break;
        case Answer::closeAndReopen:
            openAgain (*h);
            break;
        case Answer::closeAndReopenTwice:
            openAgain (*h);
            openAgain (*h);
            break;
        case Answer::closeInstance:
            closePlugin (h->effect);
            h->effect = nullptr;
            break;
    }
    return 1;
}

/** The host's content scale, as hosts on a screen of that many pixels a point send it. */
VstIntPtr setContentScale (AEffect* effect, float scale)
{
    constexpr VstInt32 kPreS = 0x50726553; // 'PreS'
    constexpr VstIntPtr kAeCs = 0x41654373; // 'AeCs'
    return dispatch (effect, effVendorSpecific, kPreS, kAeCs, nullptr, scale);
}

/** The host's idle calls until the editor in the window has painted. */
bool idledUntilPainted (AEffect* effect, unsigned long window)
{
    return eventually ([&] {
        dispatch (effect, effEditIdle);
        return bareWindowPainted (window);
    }, 10000);
}

class CloseInResize : public ::testing::TestWithParam<ResizeCase>
{
};
} // namespace

TEST_P (CloseInResize, LeavesTheEditorAsTheHostLastAsked)
{
    ASSERT_TRUE (XConnection::available()) << "no X display";
    HostSide h;
    h.answer = GetParam().answer;
    side = &h;

    std::string error;
    h.effect = loadPlugin (TARVO2_VST_PATH, resizingHost, 44100.0f, 512, error);
    ASSERT_NE (h.effect, nullptr) << error;
    h.window = openEditorInBareWindow (h.effect);
    ASSERT_NE (h.window, 0u) << "no editor";
    ASSERT_TRUE (idledUntilPainted (h.effect, h.window)) << "the editor never painted";

    h.armed = true;
    setContentScale (h.effect, 1.5f);
    EXPECT_GE (h.sizeRequests.load(), 1) << "the new scale did not ask the host to size its window";
    EXPECT_FALSE (h.armed.load()) << "the host's answer never ran";

    switch (h.answer)
    {
        case Answer::closeEditor:
        {
            // No editor is left: the host's window shows its own colour again.
            EXPECT_TRUE (eventually ([&] {
                dispatch (h.effect, effEditIdle);
                return ! bareWindowPainted (h.window);
            }, 10000)) << "the editor stayed after effEditClose";
            // And it opens again at the host's next effEditOpen.
            ERect* rect = nullptr;
            dispatch (h.effect, effEditGetRect, 0, 0, &rect);
            ASSERT_NE (dispatch (h.effect, effEditOpen, 0, 0, reinterpret_cast<void*> (h.window)), 0);
            EXPECT_TRUE (idledUntilPainted (h.effect, h.window)) << "the editor opened after the close never painted";
            break;
        }
        case Answer::closeAndReopen:
        case Answer::closeAndReopenTwice:
            EXPECT_EQ (h.reopened.load(), h.answer == Answer::closeAndReopen ? 1 : 2) << "effEditOpen refused";
            EXPECT_TRUE (idledUntilPainted (h.effect, h.window)) << "the editor opened again never painted";
            break;
        case Answer::closeInstance:
            EXPECT_TRUE (eventually ([&] { return ! bareWindowPainted (h.window); }, 10000))
                << "the editor stayed after effClose";
            break;
    }

    if (h.effect != nullptr)
    {
        // The host's scale back, with nothing of the host's in the way, then its close.
        setContentScale (h.effect, 1.0f);
        dispatch (h.effect, effEditClose);
        closePlugin (h.effect);
    }
    destroyBareWindow (h.window);
    side = nullptr;
}

INSTANTIATE_TEST_SUITE_P (Answers, CloseInResize,
                          ::testing::Values (ResizeCase { "CloseTheEditor", Answer::closeEditor },
                                             ResizeCase { "CloseAndOpenAgain", Answer::closeAndReopen },
                                             ResizeCase { "CloseAndOpenAgainTwice", Answer::closeAndReopenTwice },
                                             ResizeCase { "CloseTheInstance", Answer::closeInstance }),
                          [] (const ::testing::TestParamInfo<ResizeCase>& info) { return std::string (info.param.name); });
