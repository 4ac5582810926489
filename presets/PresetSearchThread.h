#pragma once
// "PresetSearch": the found-presets list's background thread. It runs one request per start,
// a folder listing or a search of the factory bank, the host's bank and the user library,
// and hands its results over in batches while holding JUCE's message-manager lock, so the
// list never shows a batch half appended. A new request stops the old one first; the thread
// checks for that before every file, so a restart waits for one file at most.
//
// Each request carries its own copies of what it reads (library root, hidden factory
// presets, bank texts): the message thread may change the originals while it runs.

#include "core/PresetLibrary.h"
#include "presets/PresetLibraryScan.h"

#include <juce_core/juce_core.h>

/** Where results go: the found-presets list. The thread calls both while it holds the
    message-manager lock; a synchronous search calls them on the message thread. */
class PresetResultsSink
{
public:
    virtual ~PresetResultsSink() = default;
    /** Appends the batch to the rows, in order. */
    virtual void appendResults (const PresetEntryList& batch) = 0;
    /** Shows the rows appended so far. */
    virtual void publishResults() = 0;

protected:
    PresetResultsSink() = default;
};

/** One search or folder listing and everything it reads, copied when it is made. */
struct PresetSearchRequest
{
    enum Mode
    {
        search = 0, ///< factory bank, host bank, then the user library folder by folder
        folder = 1  ///< one user folder, in batches of 10
    };

    int mode = search;
    juce::StringArray words;
    juce::String folderAlias;
    PresetLibrary library;
    juce::String factoryBankText;
    juce::String hostBankText;
    juce::StringArray hiddenFactoryPresets;
};

class PresetSearchThread final : private juce::Thread, private PresetScanTarget
{
public:
    explicit PresetSearchThread (PresetResultsSink& sink);
    /** Stops the thread, waiting without a time limit. */
    ~PresetSearchThread() override;

    /** Message thread: stops a running request (waiting until it has ended). */
    void stop();
    /** Message thread: stops a running request, then runs this one in the background. */
    void start (PresetSearchRequest request);
    bool isRunning() const { return isThreadRunning(); }

    /** Runs a request to its end on the caller's thread (the message thread), publishing
        after each source and each user folder. */
    static void runNow (const PresetSearchRequest& request, PresetResultsSink& sink);

private:
    void run() override;
    bool scanShouldExit() const override { return threadShouldExit(); }
    void appendAndPublish (const PresetEntryList& batch) override;

    PresetResultsSink& sink;
    juce::CriticalSection requestLock;
    PresetSearchRequest pending;

    JUCE_DECLARE_NON_COPYABLE (PresetSearchThread)
};
