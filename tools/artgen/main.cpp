// Renders the toolkit's artwork into resources/images/ (the build embeds those files), and the
// Windows icon file resources/windows/Tarvo2.ico (the Windows builds' icon resource).
//   tarvo2_artgen <repository root>          writes every picture that changed
//   tarvo2_artgen <repository root> --check  fails when any picture is missing or out of date
//   tarvo2_artgen --preview <out.png>        the editor drawn from the pictures, for review
//   tarvo2_artgen --preview-alternate <out.png>   the same with tempo sync, diatonic and tracking on
//   tarvo2_artgen --sheet <out.png>          the small product pictures enlarged three times, for review
//   tarvo2_artgen --zoom <id> <x> <y> <w> <h> <scale> <out.png>   an enlarged crop of a picture

#include "tools/artgen/ArtPreview.h"
#include "tools/artgen/ArtTable.h"
#include "tools/artgen/WindowsIcon.h"

#include <cstdio>

namespace
{
int writePng (const juce::Image& image, const char* path)
{
    const juce::File file (juce::File::getCurrentWorkingDirectory().getChildFile (path));
    juce::MemoryOutputStream out;
    if (! image.isValid() || ! juce::PNGImageFormat().writeImageToStream (image, out)
        || ! file.replaceWithData (out.getData(), out.getDataSize()))
    {
        std::fprintf (stderr, "cannot write %s\n", path);
        return 1;
    }
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc == 3 && (juce::String (argv[1]) == "--preview" || juce::String (argv[1]) == "--preview-alternate"))
        return writePng (ArtPreview::editor (juce::String (argv[1]) == "--preview-alternate"), argv[2]);
    if (argc == 3 && juce::String (argv[1]) == "--sheet")
        return writePng (ArtPreview::sheet (3), argv[2]);
    if (argc == 9 && juce::String (argv[1]) == "--zoom")
    {
        const auto number = [&] (int i) { return juce::String (argv[i]).getIntValue(); };
        return writePng (ArtPreview::zoom (number (2), { number (3), number (4), number (5), number (6) }, number (7)),
                         argv[8]);
    }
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

    const auto icon = WindowsIcon::encode();
    const auto iconFile = root.getChildFile (WindowsIcon::kPath);
    juce::MemoryBlock existingIcon;
    if (! (iconFile.loadFileAsData (existingIcon) && existingIcon == icon))
    {
        ++stale;
        if (check)
            std::fprintf (stderr, "out of date: %s\n", WindowsIcon::kPath);
        else if (! iconFile.getParentDirectory().createDirectory() || ! iconFile.replaceWithData (icon.getData(), icon.getSize()))
        {
            std::fprintf (stderr, "cannot write %s\n", iconFile.getFullPathName().toRawUTF8());
            return 1;
        }
        else
            std::printf ("wrote %s\n", WindowsIcon::kPath);
    }
    return check && stale > 0 ? 1 : 0;
}
