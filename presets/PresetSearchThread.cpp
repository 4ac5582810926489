/*
 * Carries out a folder listing or a word search, either on a background thread or directly on the
 * caller's. SearchRun holds the steps for both, and its target decides when to stop and how a
 * batch reaches the sink. A background request goes from start() through the locked pending slot
 * to run(), which works on its own copy. Results arrive in batches: the factory bank, the host
 * bank, then the user folders one by one.
 */
#include "presets/PresetSearchThread.h"

#include "presets/LibraryPaths.h"
#include "core/platform/PlatformFiles.h"

#include <juce_events/juce_events.h>

#include <set>
#include <string>

namespace
{
/** The folder's real path, to walk every folder once even where links loop. */
std::string realPathOf (const juce::File& folder)
{
    return PlatformFiles::realPathOf (folder).toStdString();
}

/** One request's steps, on whichever thread runs it. */
class SearchRun
{
public:
    // Keeps references only, so the request and the target must outlive the run.
    SearchRun (const PresetSearchRequest& r, PresetScanTarget& t) : request (r), target (t) {}

    void run()
    {
        if (request.mode == PresetSearchRequest::folder)
        {
            PresetEntryList batch;
            // Lists this one folder with no search words and does not descend into its
            // sub-folders.
            PresetLibraryScan::scanPresetFolder (request.library, {}, request.folderAlias, true, batch, &target);
            if (! target.scanShouldExit())
                target.appendAndPublish (batch);
            return;
        }
        if (request.mode != PresetSearchRequest::search)
            return;

        // A bank without text is skipped and publishes no batch.
        if (request.factoryBankText.isNotEmpty() && ! target.scanShouldExit())
        {
            PresetEntryList batch;
            PresetLibraryScan::scanFactoryBank (request.words, batch, request.factoryBankText,
                                                request.hiddenFactoryPresets);
            if (! target.scanShouldExit())
                target.appendAndPublish (batch);
        }
        if (request.hostBankText.isNotEmpty() && ! target.scanShouldExit())
        {
            PresetEntryList batch;
            PresetLibraryScan::scanHostBank (request.words, batch, request.hostBankText);
            if (! target.scanShouldExit())
                target.appendAndPublish (batch);
        }
        if (! target.scanShouldExit())
            scanUserTree (AliasToken::user);
    }

private:
    /** The folder's presets, then its sub-folders' depth first. */
    void scanUserTree (const juce::String& folderAlias)
    {
        if (target.scanShouldExit())
            return;
        const auto folder = LibraryPaths::resolve (request.library, folderAlias, LibraryPaths::Folders::mustExist);
        const bool exists = folder.isDirectory();
        // If "[User]/a/loop" links back to "[User]", its real path is already in the set and the
        // descent ends here. A folder reachable by two aliases is listed only under the first one
        // visited.
        if (exists && ! visited.insert (realPathOf (folder)).second)
            return; // reached again through a link

        PresetEntryList batch;
        PresetLibraryScan::scanPresetFolder (request.library, request.words, folderAlias, false, batch, &target);
        // A stopped scan may have left the batch half filled, so it is dropped rather than
        // published.
        if (target.scanShouldExit())
            return;
        target.appendAndPublish (batch);
        if (! exists)
            return;

        // Not recursive: each level is walked by scanUserTree itself, so every folder passes the
        // visited test.
        auto subFolders = folder.findChildFiles (juce::File::findDirectories, false, "*",
                                                 juce::File::FollowSymlinks::yes);
        // Natural order puts "Bank 2" before "Bank 10", and keeps the order of the batches
        // independent of the file system.
        std::sort (subFolders.begin(), subFolders.end(), [] (const juce::File& a, const juce::File& b)
                   { return a.getFileName().compareNatural (b.getFileName()) < 0; });
        for (const auto& sub : subFolders)
        {
            if (target.scanShouldExit())
                return;
            scanUserTree (folderAlias + "/" + sub.getFileName());
        }
    }

    const PresetSearchRequest& request;
    PresetScanTarget& target;
    // Belongs to one run, so a new search starts with no folder marked.
    std::set<std::string> visited;
};

/** Publishes straight away: the caller is the message thread and nothing interrupts it. */
class SynchronousTarget final : public PresetScanTarget
{
public:
    explicit SynchronousTarget (PresetResultsSink& s) : sink (s) {}
    bool scanShouldExit() const override { return false; }
    void appendAndPublish (const PresetEntryList& batch) override
    {
        sink.appendResults (batch);
        sink.publishResults();
    }

private:
    PresetResultsSink& sink;
};
} // namespace

PresetSearchThread::PresetSearchThread (PresetResultsSink& s) : juce::Thread ("PresetSearch"), sink (s) {}

PresetSearchThread::~PresetSearchThread() { stop(); }

// -1 waits without a time limit and never kills the thread. The message thread can wait here
// because a worker blocked on the message lock gives up once told to stop.
void PresetSearchThread::stop() { stopThread (-1); }

void PresetSearchThread::start (PresetSearchRequest request)
{
    // The old search has ended before the request is replaced, so two runs never feed the sink at
    // once.
    stop();
    {
        const juce::ScopedLock sl (requestLock);
        pending = std::move (request);
    }
    startThread();
}

// Blocks until the whole scan is done, with all results already in the sink on return.
void PresetSearchThread::runNow (const PresetSearchRequest& request, PresetResultsSink& sink)
{
    SynchronousTarget target (sink);
    SearchRun (request, target).run();
}

void PresetSearchThread::run()
{
    if (threadShouldExit())
        return;
    PresetSearchRequest request;
    {
        const juce::ScopedLock sl (requestLock);
        // Copied so that the lock is not held during the scan.
        request = pending;
    }
    SearchRun (request, *this).run();
}

void PresetSearchThread::appendAndPublish (const PresetEntryList& batch)
{
    // The wait for the lock gives up as soon as this thread is asked to stop; the batch is
    // then dropped, as a newer request has cleared the list.
    const juce::MessageManagerLock lock (this);
    // The stop request can also arrive just as the lock is gained, so both are checked.
    if (! lock.lockWasGained() || threadShouldExit())
        return;
    // Both calls happen under one lock, so the message thread cannot run between the append and
    // the publish.
    sink.appendResults (batch);
    sink.publishResults();
}
