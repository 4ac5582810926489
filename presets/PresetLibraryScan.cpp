/*
 * Reads programs out of user files and bank texts and appends those that match the search words as
 * list entries. Factory and host banks share one routine over a bank text, while a user folder is
 * walked by a short-lived scan object that parses each file, checks its application name and sorts
 * programs from banks. Both ways build entries with the same helper. Results go into the caller's
 * list, which a batching folder scan also hands to its target and empties along the way.
 */
#include "presets/PresetLibraryScan.h"

#include "core/PresetXml.h"
#include "presets/LibraryPaths.h"

namespace PresetLibraryScan
{
namespace
{
/** The fields every found program takes from its element. */
PresetListEntry entryFor (const juce::XmlElement& program, const juce::String& url, const juce::String& folder,
                          int kind, bool inBank, const juce::String& nameWhenMissing = {})
{
    PresetListEntry e;
    e.url = url;
    e.folder = folder;
    e.name = PresetXml::getAttribute (program, "Name");
    // The fallback is "untitled" for factory and host banks. Folder scans pass none, so a nameless
    // program keeps an empty name and is dropped in add.
    if (e.name.isEmpty())
        e.name = nameWhenMissing;
    e.tags = PresetXml::getAttribute (program, "Tags");
    e.author = PresetXml::getAttribute (program, "Author");
    e.notes = PresetXml::getAttribute (program, "Notes");
    e.kind = kind;
    e.inBank = inBank;
    return e;
}

/** The "Program" children of a bank text as entries of one kind. */
void scanBankText (const juce::StringArray& words, PresetEntryList& results, const juce::String& bankText,
                   const char* token, int kind, bool inBank, const juce::StringArray* hidden)
{
    if (bankText.isEmpty())
        return;
    auto bank = PresetXml::parse (bankText);
    if (bank == nullptr)
        return;
    int n = 0;
    for (auto* child : bank->getChildIterator())
    {
        // Counts before the tag is checked, so the number is the child's place in the bank. With
        // children Program, Other, Program the urls end in /1 and /3; hidden programs use up their
        // number too.
        ++n;
        if (child->getTagName() != "Program")
            continue;
        const auto url = juce::String (token) + "/" + juce::String (n);
        if (hidden != nullptr)
        {
            bool isHidden = false;
            for (int i = hidden->size(); --i >= 0 && ! isHidden;)
                isHidden = (*hidden)[i].equalsIgnoreCase (url);
            if (isHidden)
                continue;
        }
        auto e = entryFor (*child, url, token, kind, inBank, "untitled");
        if (words.isEmpty() || e.matches (words))
            results.push_back (std::move (e));
    }
}

/** One folder scan: counts the programs, matches them and hands over batches. */
class FolderScan
{
public:
    // Library, words and results are held by reference and must outlive the scan; the alias is
    // copied. A null target means no stop requests and no batches.
    FolderScan (const PresetLibrary& l, const juce::StringArray& w, const juce::String& alias, bool batches,
                PresetEntryList& r, PresetScanTarget* t)
        : library (l), words (w), folderAlias (alias), publishBatches (batches), results (r), target (t)
    {
    }

    void run()
    {
        // Never create folders here: a scan only reads what is there.
        const auto folder = LibraryPaths::resolve (library, folderAlias, LibraryPaths::Folders::mustExist);
        if (! folder.isDirectory())
            return;

        const auto files = folder.findChildFiles (juce::File::findFiles, false, "*");
        // The folder is listed once and filtered three times, so all ".xml" files come before any
        // ".fxb", whatever their names.
        for (const char* extension : { ".xml", ".fxb", ".fxp" })
        {
            juce::Array<juce::File> pass;
            for (const auto& f : files)
                if (f.getFileExtension().equalsIgnoreCase (extension) && ! f.getFileName().startsWithChar ('.')
                    && ! f.isHidden())
                    pass.add (f);
            // Natural order compares digit runs as numbers: "Lead 2" comes before "Lead 10".
            std::sort (pass.begin(), pass.end(), [] (const juce::File& a, const juce::File& b)
                       { return a.getFileName().compareNatural (b.getFileName()) < 0; });
            for (const auto& f : pass)
            {
                // Matches gathered since the last batch stay in results on this early return; the
                // caller must decide what to do with them.
                if (shouldExit())
                    return;
                scanFile (f, extension);
            }
        }
    }

private:
    bool shouldExit() const { return target != nullptr && target->scanShouldExit(); }

    // Gives each program a url whose token tells how to load it again, so the token depends on
    // both extension and root tag. For the folder "[User]/Bass", a one-program "Set.fxb" becomes
    // "[UsFb]/Bass/Set.fxb/0", and the third program of a bank in that file ends in "/3". An
    // ".fxp" counts only with a Program root.
    void scanFile (const juce::File& file, const juce::String& extension)
    {
        // url text after the token: the folder alias's path, the file name
        const auto below = folderAlias + "/" + file.getFileName();
        const auto path = file.getFullPathName();
        std::unique_ptr<juce::XmlElement> root;
        if (extension == ".xml")
        {
            juce::String text;
            if (library.readXmlPresetFile (path, text) && text.isNotEmpty())
                root = PresetXml::parse (text);
        }
        else if (extension == ".fxb")
            root = library.readFxbBankXml (path);
        else
            root = library.readFxpProgramXml (path);

        // Files that do not parse and files of another application end here, before anything is
        // counted.
        if (root == nullptr || ! PresetXml::isOwnApplicationName (PresetXml::getAttribute (*root, "Application")))
            return;

        const bool isProgram = root->getTagName() == "Program";
        const bool isBank = root->getTagName() == "Bank";
        if (extension == ".xml")
        {
            if (isProgram)
                add (*root, replaceAliasToken (below, AliasToken::user), userProgramFile, false);
            else if (isBank)
                addBank (*root, below, AliasToken::userBank, userXmlBankProgram);
        }
        else if (extension == ".fxb")
        {
            if (isProgram)
                add (*root, replaceAliasToken (below + "/0", AliasToken::userFxb), userVstProgramFile, false);
            else if (isBank)
                addBank (*root, below, AliasToken::userFxb, userFxbBankProgram);
        }
        else if (isProgram)
            add (*root, replaceAliasToken (below, AliasToken::userFxp), userVstProgramFile, false);
    }

    // Numbers every child from 1 without looking at its tag. A nameless child is dropped in add
    // but still uses up its number, so the urls of those after it keep matching their places in
    // the bank.
    void addBank (const juce::XmlElement& bank, const juce::String& below, const char* token, int kind)
    {
        int n = 0;
        for (auto* child : bank.getChildIterator())
            add (*child, replaceAliasToken (below + "/" + juce::String (++n), token), kind, true);
    }

    /** A named program counts towards the batches; it is kept when it matches. */
    void add (const juce::XmlElement& program, const juce::String& url, int kind, bool inBank)
    {
        auto e = entryFor (program, url, folderAlias, kind, inBank);
        if (e.name.isEmpty())
            return;
        if (words.isEmpty() || e.matches (words))
            results.push_back (std::move (e));
        // The count goes up for non-matching programs too, as the increment comes first in the
        // condition. A search with few hits therefore still reaches its target regularly,
        // sometimes with an empty batch. With 23 named programs, batches go out after the 10th and
        // 20th, and matches among the last 3 stay in results for the caller.
        if (++counted % kBatchSize == 0 && publishBatches && target != nullptr)
        {
            target->appendAndPublish (results);
            results.clear();
        }
    }

    const PresetLibrary& library;
    const juce::StringArray& words;
    const juce::String folderAlias;
    const bool publishBatches;
    PresetEntryList& results;
    PresetScanTarget* const target;
    int counted = 0;
};
} // namespace

void scanPresetFolder (const PresetLibrary& library, const juce::StringArray& words, const juce::String& folderAlias,
                       bool publishBatches, PresetEntryList& results, PresetScanTarget* target)
{
    FolderScan (library, words, folderAlias, publishBatches, results, target).run();
}

void scanFactoryBank (const juce::StringArray& words, PresetEntryList& results, const juce::String& factoryBankText,
                      const juce::StringArray& hiddenFactoryPresets)
{
    // Factory programs are marked as not in a bank and filtered by the hidden list; host bank
    // programs are marked as in one and pass no list.
    scanBankText (words, results, factoryBankText, AliasToken::factory, factoryProgram, false, &hiddenFactoryPresets);
}

void scanHostBank (const juce::StringArray& words, PresetEntryList& results, const juce::String& hostBankText)
{
    scanBankText (words, results, hostBankText, AliasToken::hostBank, hostBankProgram, true, nullptr);
}

juce::StringArray urlsOf (const PresetEntryList& entries)
{
    juce::StringArray urls;
    for (const auto& e : entries)
        urls.add (e.url);
    return urls;
}
} // namespace PresetLibraryScan
