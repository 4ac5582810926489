// Builds the factory bank and partset resources and the README's program list from
// resources/factory/programs.txt and partsets.txt.
//   tarvo2_factorygen <repository root>          writes resources/*.xml and README.md
//   tarvo2_factorygen <repository root> --check  fails when any of them is out of date

#include "tools/factorygen/FactorySource.h"

#include <cstdio>

// Both sources are parsed and all their errors printed before the run stops, and every output is
// built in memory before the first is written, so a bad source or a missing marker leaves the tree
// as it was. The exit code is 2 for bad usage, 1 for source errors, failed writes or stale files,
// and 0 otherwise.
int main (int argc, char** argv)
{
    if (argc < 2)
    {
        std::fprintf (stderr, "usage: %s <repository root> [--check]\n", argv[0]);
        return 2;
    }
    const juce::File root (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    const bool check = argc > 2 && juce::String (argv[2]) == "--check";

    const auto programs = FactorySource::parse (root.getChildFile ("resources/factory/programs.txt").loadFileAsString());
    const auto partsets = FactorySource::parse (root.getChildFile ("resources/factory/partsets.txt").loadFileAsString());
    for (const auto* parsed : { &programs, &partsets })
        for (const auto& e : parsed->errors)
            std::fprintf (stderr, "%s: %s\n", parsed == &programs ? "programs.txt" : "partsets.txt", e.toRawUTF8());
    if (! programs.ok() || ! partsets.ok())
        return 1;

    auto files = FactorySource::buildResources (programs, partsets);
    std::map<juce::File, juce::String> out;
    for (const auto& [name, text] : files)
        out[root.getChildFile ("resources/" + name)] = text;

    const auto readmeFile = root.getChildFile ("README.md");
    const auto readme = FactorySource::replaceReadmeSection (readmeFile.loadFileAsString(),
                                                             FactorySource::buildReadmeSection (programs));
    // A README that cannot be read loads as empty text, so it ends here too.
    if (readme.isEmpty())
    {
        std::fprintf (stderr, "README.md has no factory program markers\n");
        return 1;
    }
    out[readmeFile] = readme;

    int stale = 0;
    for (const auto& [file, text] : out)
    {
        // A file that already matches is skipped in both modes, so a second run writes nothing.
        if (file.existsAsFile() && file.loadFileAsString() == text)
            continue;
        // Check mode goes on to name each stale file, while write mode stops at the first failure
        // with earlier files already replaced. The null line ending keeps the text's own newlines,
        // which the comparison above relies on.
        if (check)
        {
            std::fprintf (stderr, "out of date: %s\n", file.getFullPathName().toRawUTF8());
            ++stale;
        }
        else if (! file.replaceWithText (text, false, false, nullptr))
        {
            std::fprintf (stderr, "cannot write %s\n", file.getFullPathName().toRawUTF8());
            return 1;
        }
        else
            std::printf ("wrote %s\n", file.getFullPathName().toRawUTF8());
    }
    return stale == 0 ? 0 : 1;
}
