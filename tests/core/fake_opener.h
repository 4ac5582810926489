#pragma once
// A stand-in for the desktop's opener: an "xdg-open" script first on PATH that writes the
// arguments it was started with, each ended by a NUL byte, to a log file, so a test reads
// back exactly what a user's file manager or browser would have been given.

#include "tests/core/temp_home.h"
#include "tests/support/time_scale.h"

#include <juce_core/juce_core.h>

#include <cstdlib>
#include <string>

class FakeOpener
{
public:
    FakeOpener()
    {
        static int counter = 0;
        dir = TempHome::makeFolder ("opener" + juce::String (++counter));
        bin = dir.getChildFile ("bin");
        bin.createDirectory();
        log = dir.getChildFile ("opened.log");
        const auto script = bin.getChildFile ("xdg-open");
        script.replaceWithText ("#!/bin/sh\n"
                                "for a in \"$@\"; do printf '%s\\0' \"$a\"; done > \"$TARVO2_OPENER_LOG.part\"\n"
                                "mv \"$TARVO2_OPENER_LOG.part\" \"$TARVO2_OPENER_LOG\"\n",
                                false, false, "\n");
        script.setExecutePermission (true);
        const char* path = std::getenv ("PATH");
        oldPath = path != nullptr ? path : "";
        setenv ("PATH", (bin.getFullPathName().toStdString() + ":" + oldPath).c_str(), 1);
        setenv ("TARVO2_OPENER_LOG", log.getFullPathName().toRawUTF8(), 1);
    }

    ~FakeOpener()
    {
        setenv ("PATH", oldPath.c_str(), 1);
        unsetenv ("TARVO2_OPENER_LOG");
    }

    /** The arguments of the last start, once it has written them (waits up to timeoutMs);
        empty when the opener was not started. */
    juce::StringArray waitForArguments (int timeoutMs = 5000) const
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) tarvo2::test::scaledMs (timeoutMs);
        while (! log.existsAsFile() && juce::Time::getMillisecondCounter() < end)
            juce::Thread::sleep (10); // the step between two looks, inside the wait
        juce::MemoryBlock data;
        if (! log.loadFileAsData (data))
            return {};
        juce::StringArray args;
        const auto* bytes = static_cast<const char*> (data.getData());
        size_t start = 0;
        for (size_t i = 0; i < data.getSize(); ++i)
            if (bytes[i] == '\0')
            {
                args.add (juce::String::fromUTF8 (bytes + start, (int) (i - start)));
                start = i + 1;
            }
        return args;
    }

    /** Forgets the last start. */
    void clear() const { log.deleteFile(); }

    juce::File dir, bin, log;

private:
    std::string oldPath;
};
