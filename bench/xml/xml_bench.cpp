// Figures for the XML reader on hostile and large input: time to read (or refuse) each input,
// and time and memory to cache 128 program-change links that name one large program.
//   tarvo2_xml_bench

#include "core/PresetStore.h"
#include "tests/support/xml_fixtures.h"
#include "core/PresetXml.h"
#include "core/XmlReader.h"
#include "core/XmlWriter.h"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

namespace
{
// Runs the callable once and returns the elapsed seconds. The steady clock does not jump when the
// system time is set, so a long run cannot come out negative.
double secondsFor (const std::function<void()>& f)
{
    const auto start = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
}

// Reads the process's peak resident memory in kB from Linux's VmHWM line. The mark only rises as
// the program allocates, so the difference between two readings shows growth beyond the earlier
// peak, not memory in use.
long peakRssKb()
{
    std::ifstream status ("/proc/self/status");
    std::string line;
    while (std::getline (status, line))
        if (line.rfind ("VmHWM:", 0) == 0)
            return std::stol (line.substr (6));
    // Reached when the file cannot be opened or holds no such line, as on systems without /proc.
    return -1;
}

void row (const char* label, const juce::String& text)
{
    // Declared outside the lambda so that freeing the parsed tree falls after the clock has
    // stopped.
    std::unique_ptr<juce::XmlElement> root;
    const double s = secondsFor ([&] { root = PresetXml::parse (text); });
    std::printf ("%-48s %10d bytes %9.3f ms  %s\n", label, (int) text.getNumBytesAsUTF8(), s * 1000.0,
                 root != nullptr ? "read" : "refused");
}
} // namespace

int main()
{
    std::printf ("Reading (PresetXml::parse):\n");
    row ("recursive DTD entity", "<!DOCTYPE P [<!ENTITY a \"&xa;\">]><P a=\"&a;\"/>");
    // Each repeat is 6 characters, so the text is 6,000,007 bytes with its root tags.
    row ("processing instruction then text x 1,000,000", "<P>" + juce::String::repeatedString ("<?x?>t", 1000000) + "</P>");
    row ("program with 1,000 attributes", programWithAttributes (1000));
    row ("program with 10,000 attributes", programWithAttributes (10000));
    row ("program with 20,000 attributes", programWithAttributes (20000));
    row ("200,000 nested elements", juce::String::repeatedString ("<a>", 200000) + juce::String::repeatedString ("</a>", 200000));
    // 65,535 children and the root make 65,536 elements.
    row ("65,536 empty children", "<P>" + juce::String::repeatedString ("<a/>", 65535) + "</P>");
    {
        juce::MemoryOutputStream out;
        out << "<P>";
        // 15 elements of 1,024 attributes make 15,360 in all. The names a0 to a1023 differ within
        // an element, since XML forbids repeating one there.
        for (int i = 0; i < 15; ++i)
        {
            out << "<Q";
            for (int k = 0; k < 1024; ++k)
                out << " a" << k << "=\"1\"";
            out << "/>";
        }
        out << "</P>";
        row ("15 elements of 1,024 attributes (the budget)", out.toString());
    }
    const auto factory = juce::File (juce::String (TARVO2_SOURCE_DIR) + "/resources/default.xml").loadFileAsString();
    row ("factory bank (72 programs)", factory);
    {
        // The bank is parsed before the timed call, so the figure covers the writer alone.
        std::unique_ptr<juce::XmlElement> bank = PresetXml::parse (factory);
        juce::String line;
        const double s = secondsFor ([&] { line = XmlWriter::writeOneLine (*bank); });
        std::printf ("%-48s %10d bytes %9.3f ms  written\n", "factory bank, one-line writer", (int) line.getNumBytesAsUTF8(), s * 1000.0);
    }

    // 128 program-change links naming one 15 MB program file: one read and parse, one copy.
    const auto dir = juce::File::createTempFile ("tarvo2_xml_bench");
    // createTempFile only picks an unused name; createDirectory makes that folder and the two
    // below it.
    dir.getChildFile ("Tarvo2/Presets").createDirectory();
    dir.getChildFile ("Tarvo2/Presets/big.xml")
        .replaceWithText ("<Program Version=\"2\" Application=\"Tarvo2\" Name=\"big\" Notes=\""
                          + juce::String::repeatedString ("n", 15 * 1024 * 1024) + "\"><Parameters/></Program>");
    // The library and the pending text are declared before the store, so they are destroyed after
    // it and the pointers given to attach stay valid for its whole life.
    PresetLibrary library;
    library.libraryRoot = dir.getFullPathName();
    juce::String pending;
    PresetStore store;
    store.attach ({}, &library, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &pending, nullptr);
    store.setProgramVersion (2);
    ProgramChangeLink links[kNumProgramChangeSlots];
    for (auto& link : links)
        link = { "big", "[User]/big.xml" };
    // Read after the big file is written, so the peak already includes that text and the rows
    // above.
    const long before = peakRssKb();
    const double s = secondsFor ([&] { store.setProgramChangeLinks (links); });
    // The second peak is read once the links are set. Whole megabytes are printed: growth of
    // 31,000 kB shows as +30 MB.
    std::printf ("%-48s %9.3f s, %d parsed program(s), peak RSS +%ld MB\n", "128 links to one 15 MB program", s,
                 store.countCachedPrograms(), (peakRssKb() - before) / 1024);
    dir.deleteRecursively();
    return 0;
}
