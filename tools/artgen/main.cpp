// Renders the toolkit's artwork into resources/images/ (the build embeds those files).
//   tarvo2_artgen <repository root>          writes every picture that changed
//   tarvo2_artgen <repository root> --check  fails when any picture is missing or out of date

#include "tools/artgen/ArtTable.h"

#include <cstdio>

int main (int argc, char** argv)
{
    if (argc < 2)
    {
        std::fprintf (stderr, "usage: %s <repository root> [--check]\n", argv[0]);
        return 2;
    }
    const juce::File root (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    const bool check = argc > 2 && juce::String (argv[2]) == "--check";
    const auto folder = root.getChildFile ("resources/images");
    if (! check && ! folder.createDirectory())
    {
        std::fprintf (stderr, "cannot create %s\n", folder.getFullPathName().toRawUTF8());
        return 1;
    }

    int stale = 0;
    for (const auto& art : allArt())
    {
        const auto data = encodeArt (art);
        const auto file = folder.getChildFile (art.fileName);
        juce::MemoryBlock existing;
        if (file.loadFileAsData (existing) && existing == data)
            continue;
        ++stale;
        if (check)
        {
            std::fprintf (stderr, "out of date: resources/images/%s\n", art.fileName.toRawUTF8());
            continue;
        }
        if (! file.replaceWithData (data.getData(), data.getSize()))
        {
            std::fprintf (stderr, "cannot write %s\n", file.getFullPathName().toRawUTF8());
            return 1;
        }
        std::printf ("wrote resources/images/%s\n", art.fileName.toRawUTF8());
    }
    return check && stale > 0 ? 1 : 0;
}
