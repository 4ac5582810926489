// Saving over a user's file on a disk that is nearly full (a small tmpfs the test mounts in a
// mount namespace of its own): the save is cut short by the disk, so the old file must stay
// byte for byte as it was, nothing half-written may be left beside it, and the user is told:
// in the open editor, or on standard output while none is open, with the file and the system's
// reason. The preferences, presets (with and without a program-change list) and partsets, each
// written by the core as a user saves.

#include "core/PresetXml.h"
#include "tests/presets/saved_file_checks.h"
#include "tests/presets/screen_helpers.h"
#include "tests/support/small_disk.h"

#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>

using namespace SavedFileChecks;

namespace
{
constexpr size_t kDiskBytes = 512 * 1024;
} // namespace

TEST (FullDisk, ASaveCutShortLeavesTheOldFileAsItWasAndIsReported)
{
    if (! SmallDisk::inOwnMountNamespace())
    {
        SmallDisk::runInOwnMountNamespace();
        return;
    }
    ScreenTest::keepGuiUp();

    using Kind = UserFileSaver::Kind;
    struct Case
    {
        const char* label;
        Kind kind;
        bool editorOpen;
        /** Free bytes left: one page cuts any file longer than a page short. A partset fits in
            one page, so its disk is full to the last byte. */
        size_t bytesLeft;
        /** For presets: the program saved (empty: the current one, with long notes). */
        juce::String program;
    };
    const auto programWithList = juce::File (TARVO2_SOURCE_DIR).getChildFile ("tests/fuzz/corpus/program/program_with_list.xml")
                                     .loadFileAsString();
    ASSERT_TRUE (programWithList.contains ("ProgramChangeList") || programWithList.contains ("Link"));
    const Case cases[] = {
        { "preferences, no editor open", Kind::preferences, false, 4096, {} },
        { "preferences, editor open", Kind::preferences, true, 4096, {} },
        { "preset", Kind::preset, true, 4096, {} },
        { "preset with its program-change list", Kind::preset, true, 4096, programWithList },
        { "partset", Kind::partset, false, 0, {} },
    };

    const auto disk = TempHome::makeFolder ("small_disk");
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        ASSERT_TRUE (SmallDisk::mount (disk, kDiskBytes));
        UserFileSaver saver (c.kind, disk, c.program, juce::String::repeatedString ("Long notes. ", 300));
        ASSERT_TRUE (saver.saveFirst());
        auto& core = saver.core;
        auto& asker = saver.asker;
        const auto file = saver.file;
        const auto before = bytesOf (file);
        ASSERT_GT (before.getSize(), c.bytesLeft) << "the file would fit";
        const auto namesBefore = namesIn (file.getParentDirectory());

        std::unique_ptr<juce::AudioProcessorEditor> editor;
        if (c.editorOpen)
        {
            editor.reset (core->createEditorIfNeeded());
            ASSERT_NE (editor, nullptr);
            EXPECT_TRUE (UiTest::pumpPosted()); // what the new editor posts as it starts
        }
        const auto filler = disk.getChildFile ("filler");
        ASSERT_TRUE (SmallDisk::fill (filler, c.bytesLeft));

        testing::internal::CaptureStdout();
        const bool saved = saver.saveAgain();
        const bool alertExpected = c.kind == Kind::preset || (c.kind == Kind::preferences && c.editorOpen);
        const auto shown = alertText (alertExpected ? 5000 : 300);
        const auto printed = juce::String (testing::internal::GetCapturedStdout());

        // The old file is as it was; nothing was left beside it.
        EXPECT_TRUE (bytesOf (file) == before) << "the file now holds " << bytesOf (file).getSize() << " bytes, not "
                                               << before.getSize();
        EXPECT_EQ (namesIn (file.getParentDirectory()), namesBefore);

        // The user is told.
        switch (c.kind)
        {
            case Kind::preferences:
            {
                const auto& told = c.editorOpen ? shown : printed;
                EXPECT_TRUE (told.contains ("could not save its settings")) << told;
                EXPECT_TRUE (told.contains (file.getFullPathName())) << told;
                EXPECT_TRUE (told.contains (std::strerror (ENOSPC))) << told;
                if (c.editorOpen)
                    EXPECT_FALSE (printed.contains ("could not save")) << printed;
                else
                    EXPECT_TRUE (shown.isEmpty()) << shown;
                break;
            }
            case Kind::preset:
            case Kind::partset:
            {
                // The file and the system's reason, in the alert.
                EXPECT_FALSE (saved);
                const auto expected = juce::String (c.kind == Kind::preset ? "Preset" : "Partset")
                                      + " could not be saved because Tarvo2 cannot write to the file \""
                                      + file.getFullPathName() + "\" (" + juce::String (std::strerror (ENOSPC))
                                      + "). The file was left as it was.";
                if (c.kind == Kind::preset)
                    EXPECT_TRUE (shown.endsWith (expected)) << shown; // after the window's title
                else
                    EXPECT_EQ (asker.reports, juce::StringArray (expected));
                break;
            }
        }

        // With room again, the settings kept in memory reach the file when the core closes.
        editor.reset();
        ASSERT_TRUE (filler.deleteFile());
        core.reset();
        if (c.kind == Kind::preferences)
            EXPECT_TRUE (file.loadFileAsString().contains ("[Fact]/13"));

        SmallDisk::unmount (disk);
    }
}
