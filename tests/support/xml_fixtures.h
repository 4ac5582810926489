#pragma once
// Programs made to load the XML reader: shared by its tests and its bench.

#include <juce_core/juce_core.h>

/** A program whose Parameters element carries n attributes a0 .. a(n-1). */
inline juce::String programWithAttributes (int n)
{
    juce::MemoryOutputStream out;
    out << "<Program Version=\"2\" Application=\"Tarvo2\"><Parameters";
    for (int i = 0; i < n; ++i)
        out << " a" << i << "=\"0.5\"";
    out << "/></Program>";
    return out.toString();
}
