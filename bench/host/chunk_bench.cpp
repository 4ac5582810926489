// A host chunk's load time as a host sees it: loads the built VST plug-in and times effSetChunk
// with a 15 MB bank whose current program links its second program from all 128 MIDI
// program-change slots, each slot spelling the address differently ("[BkCk]/2", "[BkCk]/02",
// ...), after the same bank without links. Prints the time of each load and the size of the
// chunk the plug-in gives back.
//   tarvo2_chunk_bench [path of the plug-in]

#include <pluginterfaces/vst2.x/aeffectx.h>

#include "tools/hostkit/HostKit.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <unistd.h>

namespace
{
double now()
{
    timespec t {};
    clock_gettime (CLOCK_MONOTONIC, &t);
    return (double) t.tv_sec + (double) t.tv_nsec * 1.0e-9;
}

/** The bank; the linked program's name changes with the run, so that no run finds it cached. */
std::string bankText (size_t notesBytes, int run, bool withLinks)
{
    const std::string second = "second " + std::to_string (run);
    std::string links;
    for (int i = 0; i < 128; ++i)
        links += withLinks ? "<Link Name=\"" + second + "\" Url=\"[BkCk]/" + std::string ((size_t) i, '0') + "2\"/>"
                           : std::string ("<Link Name=\"\" Url=\"\"/>"); // every slot emptied
    return "<Bank CurrentProgram=\"0\">"
           "<Program Version=\"2\" Application=\"Tarvo2\" Name=\"first\"><Parameters OutputVolume=\"0.5\"/>"
           "<MIDIProgramChangeList Application=\"Tarvo2\" Version=\"1\"><Links>"
           + links
           + "</Links></MIDIProgramChangeList></Program>"
             "<Program Version=\"2\" Application=\"Tarvo2\" Name=\"" + second + "\" Notes=\""
           + std::string (notesBytes, 'n') + "\"><Parameters OutputVolume=\"0.25\"/></Program></Bank>";
}
} // namespace

int main (int argc, char** argv)
{
    const char* path = argc > 1 ? argv[1] : TARVO2_VST_PATH;

    // A home of its own: the plug-in's preferences and library stay out of the user's.
    const auto home = tarvo2::hostkit::makeTemporaryHome ("tarvo2_chunk_bench_");
    if (home.empty())
        return 1;

    std::string error;
    AEffect* effect = tarvo2::hostkit::loadPlugin (path, tarvo2::hostkit::versionOnlyCallback, 44100.0f, 512, error);
    if (effect == nullptr)
    {
        std::fprintf (stderr, "cannot load %s: %s\n", path, error.c_str());
        return 1;
    }

    std::printf ("plug-in %s\n", path);
    // Each run first loads the bank without links (what the chunk itself costs), then with them.
    for (int run = 1; run <= 3; ++run)
    {
        double seconds[2] {};
        long size = 0;
        for (const bool withLinks : { false, true })
        {
            const auto chunk = tarvo2::hostkit::chunkOf (bankText (15 * 1024 * 1024, run, withLinks));
            if (run == 1 && withLinks)
                std::printf ("chunk %.1f MB, current program links program 2 from 128 slots, each spelt apart\n",
                             (double) chunk.size() / (1024.0 * 1024.0));
            const double start = now();
            tarvo2::hostkit::setChunk (effect, chunk);
            seconds[withLinks ? 1 : 0] = now() - start;
            void* data = nullptr;
            size = (long) effect->dispatcher (effect, effGetChunk, 0, 0, &data, 0.0f);
        }
        std::printf ("run %d: effSetChunk without links %7.3f s, with the 128 links %7.3f s; effGetChunk gives %ld bytes\n",
                     run, seconds[0], seconds[1], size);
        std::fflush (stdout);
    }

    tarvo2::hostkit::closePlugin (effect);
    return tarvo2::hostkit::removeTemporaryHome (home) ? 0 : 1;
}
