// Saving over a file the user has made something of: a symbolic link (a preferences file kept in
// a folder of dotfiles, a preset kept elsewhere) stays a link and the file it leads to gets the
// new contents; a file only its owner may read (0600) stays so; a read-only file is not replaced,
// and the alert names it (through a link, the file the link leads to). The preferences, presets and partsets, each saved by the core as a user
// saves them, with the editor open.

#include "tests/presets/saved_file_checks.h"
#include "tests/presets/screen_helpers.h"
#include "tests/support/file_modes.h"

#include <cstdio>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

using namespace FileModes;
using namespace SavedFileChecks;

TEST (UserFileSaves, ALinkStaysALinkPermissionsStayAndAReadOnlyFileIsRefusedByName)
{
    ScreenTest::keepGuiUp();
    using Kind = UserFileSaver::Kind;
    enum class Made { link, ownerOnly, readOnly, readOnlyLink };
    struct Case
    {
        const char* label;
        Kind kind;
        Made made;
    };
    const Case cases[] = {
        { "preferences through a link", Kind::preferences, Made::link },
        { "preferences only its owner may read", Kind::preferences, Made::ownerOnly },
        { "preferences made read-only while open", Kind::preferences, Made::readOnly },
        { "preset through a link", Kind::preset, Made::link },
        { "preset only its owner may read", Kind::preset, Made::ownerOnly },
        { "read-only preset", Kind::preset, Made::readOnly },
        { "preset through a link to a read-only file", Kind::preset, Made::readOnlyLink },
        { "partset through a link", Kind::partset, Made::link },
        { "partset only its owner may read", Kind::partset, Made::ownerOnly },
        { "read-only partset", Kind::partset, Made::readOnly },
        { "partset through a link to a read-only file", Kind::partset, Made::readOnlyLink },
    };

    int index = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        const auto dir = TempHome::makeFolder ("user_files_" + juce::String (index++));
        UserFileSaver saver (c.kind, dir);
        ASSERT_TRUE (saver.saveFirst());
        auto& core = saver.core;
        const auto& asker = saver.asker;
        const auto file = saver.file;
        ASSERT_TRUE (file.existsAsFile());
        // Other bytes in the same file (its mode and place unchanged), so that a save that
        // writes what was there already still shows.
        {
            std::FILE* f = std::fopen (file.getFullPathName().toRawUTF8(), "w");
            ASSERT_NE (f, nullptr);
            std::fputs ("the user's own text", f);
            ASSERT_EQ (std::fclose (f), 0);
        }
        auto real = file;
        const bool linked = c.made == Made::link || c.made == Made::readOnlyLink;
        const bool refused = c.made == Made::readOnly || c.made == Made::readOnlyLink;
        if (linked)
        {
            real = dir.getChildFile ("dotfiles").getChildFile (file.getFileName());
            ASSERT_TRUE (real.getParentDirectory().createDirectory().wasOk());
            ASSERT_TRUE (file.moveFileTo (real));
            ASSERT_EQ (::symlink (real.getFullPathName().toRawUTF8(), file.getFullPathName().toRawUTF8()), 0);
        }
        if (c.made == Made::ownerOnly)
            ASSERT_EQ (::chmod (file.getFullPathName().toRawUTF8(), 0600), 0);
        if (refused)
            ASSERT_EQ (::chmod (real.getFullPathName().toRawUTF8(), 0444), 0);
        const auto before = bytesOf (real);
        const auto modeBefore = modeOf (real);
        const auto namesBefore = namesIn (real.getParentDirectory());

        std::unique_ptr<juce::AudioProcessorEditor> editor (core->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        EXPECT_TRUE (UiTest::pumpPosted()); // what the new editor posts as it starts

        const bool saved = saver.saveAgain();
        const auto shown = alertText (refused && c.kind != Kind::partset ? 5000 : 300);

        EXPECT_EQ (isLink (file), linked) << "the link was replaced by a file";
        EXPECT_EQ (modeOf (real), modeBefore) << std::oct << modeOf (real) << ", not " << modeBefore;
        EXPECT_EQ (namesIn (real.getParentDirectory()), namesBefore);
        if (! refused)
        {
            EXPECT_TRUE (saved);
            EXPECT_FALSE (bytesOf (real) == before) << "the file was not written";
            EXPECT_TRUE (shown.isEmpty()) << shown;
            EXPECT_TRUE (asker.reports.isEmpty()) << asker.reports.joinIntoString ("\n");
        }
        else
        {
            // The read-only file is left as it was, and the user is told which file it is (the
            // file a link leads to, not the link).
            EXPECT_TRUE (bytesOf (real) == before) << "the read-only file was written over";
            const auto path = "\"" + real.getFullPathName() + "\"";
            switch (c.kind)
            {
                // The alert's text after the window's title.
                case Kind::preferences:
                    EXPECT_TRUE (shown.endsWith ("Tarvo2 could not save its settings in its preferences file " + path
                                                 + " (it is read-only). The file was left as it was; Tarvo2 tries again "
                                                   "at the next change of a setting and when it closes."))
                        << shown;
                    break;
                case Kind::preset:
                    EXPECT_FALSE (saved);
                    EXPECT_TRUE (shown.endsWith ("Preset could not be saved: its file " + path
                                                 + " is read-only. The file was left as it was. Please ensure that the "
                                                   "logged-in user may write to that file."))
                        << shown;
                    break;
                case Kind::partset:
                    EXPECT_FALSE (saved);
                    EXPECT_EQ (asker.reports, juce::StringArray ("Partset could not be saved: its file " + path
                                                                 + " is read-only. The file was left as it was. Please "
                                                                   "ensure that the logged-in user may write to that file."));
                    break;
            }
        }

        editor.reset();
        core.reset();
        EXPECT_TRUE (UiTest::pumpPosted()); // a report the core posts as it closes comes up
        alertText (0); // closes a report the core may give as it closes, so no alert reaches the next case
        ::chmod (real.getFullPathName().toRawUTF8(), 0644);
        dir.deleteRecursively();
    }
}
