// Saving over a file the user has made something of: a symbolic link (a preferences file kept in
// a folder of dotfiles, a preset kept elsewhere) stays a link and the file it leads to gets the
// new contents; a file only its owner may read (0600) stays so; a read-only file is not replaced,
// and the alert names it. The preferences, presets and partsets, each saved by the core as a user
// saves them, with the editor open.

#include "core/PluginCore.h"
#include "tests/editor/support/ui_script.h"
#include "tests/presets/saved_file_checks.h"
#include "tests/presets/screen_helpers.h"
#include "tests/support/library_tree_fixture.h"
#include "tests/support/preferences_fixture.h"

#include <functional>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

using namespace SavedFileChecks;

namespace
{
constexpr int grainKind = 0;

mode_t modeOf (const juce::File& f)
{
    struct stat info;
    return ::stat (f.getFullPathName().toRawUTF8(), &info) == 0 ? (info.st_mode & 07777) : 0;
}

bool isLink (const juce::File& f)
{
    struct stat info;
    return ::lstat (f.getFullPathName().toRawUTF8(), &info) == 0 && S_ISLNK (info.st_mode);
}
} // namespace

TEST (UserFileSaves, ALinkStaysALinkPermissionsStayAndAReadOnlyFileIsRefusedByName)
{
    ScreenTest::keepGuiUp();
    enum class Kind { preferences, preset, partset };
    enum class Made { link, ownerOnly, readOnly };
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
        { "partset through a link", Kind::partset, Made::link },
        { "partset only its owner may read", Kind::partset, Made::ownerOnly },
        { "read-only partset", Kind::partset, Made::readOnly },
    };

    int index = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        const auto dir = TempHome::makeFolder ("user_files_" + juce::String (index++));
        const auto l = usePreferencesBelow (dir);
        const auto library = dir.getChildFile ("lib");
        ASSERT_TRUE (writePreferencesFile (l.perUserFile, library, {}));
        ASSERT_TRUE (library.getChildFile ("Tarvo2/Presets").createDirectory().wasOk());

        auto core = std::make_unique<PluginCore>();
        ASSERT_TRUE (core->isSetUp());
        ScriptedNames names;
        FakeAsker asker;

        // The file as the product writes it, then what the user makes of it.
        juce::File file;
        std::function<bool()> saveAgain;
        switch (c.kind)
        {
            case Kind::preferences:
                file = l.perUserFile;
                saveAgain = [&core, &file]
                {
                    const bool kept = core->setDefaultPreset ("[Fact]/13");
                    // The file writes itself 25 ms after a change.
                    UiTest::pumpUntil ([&] { return file.loadFileAsString().contains ("[Fact]/13"); }, 1000);
                    return kept;
                };
                break;
            case Kind::preset:
            {
                file = library.getChildFile ("Tarvo2/Presets/Mine.xml");
                auto xml = core->getCurrentProgramXml();
                ASSERT_TRUE (core->savePreset ("[User]/Mine.xml", xml, "Mine", "Ann", "", ""));
                saveAgain = [&core]
                {
                    auto xml = core->getCurrentProgramXml();
                    return core->savePreset ("[User]/Mine.xml", xml, "Mine", "Bob", "", "");
                };
                break;
            }
            case Kind::partset:
                file = library.getChildFile ("Tarvo2/Partsets/Grain/Mine.xml");
                names.typed = { "Mine" };
                ASSERT_TRUE (core->savePartset (grainKind, names, asker));
                saveAgain = [&]
                {
                    core->setParameter (1, 0.125f);
                    names.typed = { "Mine" };
                    return core->savePartset (grainKind, names, asker);
                };
                break;
        }
        ASSERT_TRUE (file.existsAsFile());
        auto real = file;
        switch (c.made)
        {
            case Made::link:
                real = dir.getChildFile ("dotfiles").getChildFile (file.getFileName());
                ASSERT_TRUE (real.getParentDirectory().createDirectory().wasOk());
                ASSERT_TRUE (file.moveFileTo (real));
                ASSERT_EQ (::symlink (real.getFullPathName().toRawUTF8(), file.getFullPathName().toRawUTF8()), 0);
                break;
            case Made::ownerOnly: ASSERT_EQ (::chmod (file.getFullPathName().toRawUTF8(), 0600), 0); break;
            case Made::readOnly: ASSERT_EQ (::chmod (file.getFullPathName().toRawUTF8(), 0444), 0); break;
        }
        const auto before = bytesOf (real);
        const auto modeBefore = modeOf (real);
        const auto namesBefore = namesIn (real.getParentDirectory());

        std::unique_ptr<juce::AudioProcessorEditor> editor (core->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        ScreenTest::pump (100);

        const bool saved = saveAgain();
        const bool refused = c.made == Made::readOnly;
        const auto shown = alertText (refused && c.kind != Kind::partset ? 5000 : 300);

        EXPECT_EQ (isLink (file), c.made == Made::link) << "the link was replaced by a file";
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
            // The read-only file is left as it was, and the user is told which file it is.
            EXPECT_TRUE (bytesOf (real) == before) << "the read-only file was written over";
            const auto path = "\"" + file.getFullPathName() + "\"";
            switch (c.kind)
            {
                case Kind::preferences:
                    EXPECT_EQ (shown, "Tarvo2 could not save its settings in its preferences file " + path
                                          + " (it is read-only). The file was left as it was; Tarvo2 tries again at the "
                                            "next change of a setting and when it closes.");
                    break;
                case Kind::preset:
                    EXPECT_FALSE (saved);
                    EXPECT_EQ (shown, "Preset could not be saved: its file " + path
                                          + " is read-only. The file was left as it was. Please ensure that the "
                                            "logged-in user may write to that file.");
                    break;
                case Kind::partset:
                    EXPECT_FALSE (saved);
                    EXPECT_EQ (asker.reports, juce::StringArray ({ "Partset could not be saved: its file " + path
                                                                   + " is read-only. The file was left as it was. Please "
                                                                     "ensure that the logged-in user may write to that file." }));
                    break;
            }
        }

        editor.reset();
        core.reset();
        ScreenTest::pump (50);
        alertText (0); // a second report of the preferences as the core closes would show here
        ::chmod (real.getFullPathName().toRawUTF8(), 0644);
        dir.deleteRecursively();
    }
}
