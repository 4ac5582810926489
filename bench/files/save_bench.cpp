// A save of a small file (SafeFileWriter::replaceContents: written beside, moved over, the folder
// flushed, old temporary files of the file looked for) against how many other files its folder
// holds; beside it, for scale, one listing of that folder with every file's attributes (as
// juce::RangedDirectoryIterator gives them), which a save does not need: it looks at names only.
//   tarvo2_save_bench [counts...]   (default: 0 10000 100000 other files)
// Figures are the median of 9 runs each, in milliseconds of wall time and of the thread's
// processor time; the folder is a temporary one and is removed afterwards.

#include "core/SafeFileWriter.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <vector>

namespace
{
double threadCpuMs()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return 1e3 * (double) t.tv_sec + 1e-6 * (double) t.tv_nsec;
}

struct Figure
{
    double wallMs = 0, cpuMs = 0;
};

/** The median of runs of f, wall and processor time each. */
Figure medianOf (int runs, const std::function<void()>& f)
{
    std::vector<double> wall, cpu;
    for (int i = 0; i < runs; ++i)
    {
        const auto start = std::chrono::steady_clock::now();
        const double cpuStart = threadCpuMs();
        f();
        cpu.push_back (threadCpuMs() - cpuStart);
        wall.push_back (std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count());
    }
    std::sort (wall.begin(), wall.end());
    std::sort (cpu.begin(), cpu.end());
    return { wall[wall.size() / 2], cpu[cpu.size() / 2] };
}
} // namespace

int main (int argc, char** argv)
{
    std::vector<int> counts;
    for (int i = 1; i < argc; ++i)
        counts.push_back (std::atoi (argv[i]));
    if (counts.empty())
        counts = { 0, 10000, 100000 };

    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getNonexistentChildFile ("tarvo2_save_bench", "", false);
    if (! folder.createDirectory().wasOk())
    {
        std::fprintf (stderr, "cannot make %s\n", folder.getFullPathName().toRawUTF8());
        return 1;
    }
    const auto preset = folder.getChildFile ("Mine.xml");
    const juce::String text ("<Program Version=\"2\" Application=\"Tarvo2\" Name=\"Mine\"><Parameters/></Program>");

    std::printf ("%12s  %22s  %22s\n", "other files", "save: wall / cpu ms", "listing: wall / cpu ms");
    int made = 0;
    for (const int count : counts)
    {
        for (; made < count; ++made)
            folder.getChildFile ("Preset " + juce::String (made) + ".xml").create();
        bool saved = true;
        const auto save = medianOf (9, [&] { saved = SafeFileWriter::replaceContents (preset, text).wasOk() && saved; });
        int listed = 0;
        const auto listing = medianOf (9, [&]
        {
            for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFiles))
                listed += entry.isHidden() ? 0 : 1;
        });
        std::printf ("%12d  %10.3f / %9.3f  %10.3f / %9.3f%s\n", made, save.wallMs, save.cpuMs, listing.wallMs,
                     listing.cpuMs, saved ? "" : "  (a save failed)");
    }
    folder.deleteRecursively();
    return 0;
}
