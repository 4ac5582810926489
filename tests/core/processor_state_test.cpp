// The host state chunk decoder and the .fxp/.fxb readers on good, short and garbage input.

#include <gtest/gtest.h>

#include "processor/ParameterTable.h"
#include "processor/PluginProcess.h"
#include "processor/PresetFileReader.h"

#include <random>
#include <vector>

namespace
{
// Builds a state chunk: four fixed bytes, the length in four bytes with the lowest first, then the
// text. lengthField is separate from the text so that a test can state a wrong length.
std::vector<uint8_t> wrapped (const std::string& text, int32_t lengthField)
{
    std::vector<uint8_t> bytes = { 0x56, 0x43, 0x32, 0x21 };
    // The cast to unsigned makes the shift plain bit movement for negative lengths too; -5 gives
    // fb ff ff ff.
    for (int i = 0; i < 4; ++i)
        bytes.push_back ((uint8_t) ((uint32_t) lengthField >> (8 * i)));
    bytes.insert (bytes.end(), text.begin(), text.end());
    return bytes;
}

// Highest byte first, the reverse of the length in wrapped: 88 becomes 00 00 00 58.
void putBE (std::vector<uint8_t>& b, uint32_t v)
{
    for (int i = 3; i >= 0; --i)
        b.push_back ((uint8_t) (v >> (8 * i)));
}

// Copies four characters and no terminator, so tag must have at least four.
void putTag (std::vector<uint8_t>& b, const char* tag) { b.insert (b.end(), tag, tag + 4); }

// Writes the bit pattern, not a converted number: 1.0f goes out as 3f 80 00 00.
void putFloatBE (std::vector<uint8_t>& b, float f)
{
    uint32_t bits;
    std::memcpy (&bits, &f, 4);
    putBE (b, bits);
}

// Builds a program file of plain parameter values. The count stands at byte 24, the name at 28 to
// 55 and the values from 56; the damage tests below depend on these offsets.
std::vector<uint8_t> fxpParams (const char* name, const std::vector<float>& values)
{
    std::vector<uint8_t> b;
    putTag (b, "CcnK");
    // The size leaves out the first 8 bytes, the tag and the size itself: with 10 values the file
    // has 96 bytes and the field says 88.
    putBE (b, (uint32_t) (48 + 4 * values.size()));
    putTag (b, "FxCk");
    putBE (b, 1);
    putTag (b, "Vkra");
    putBE (b, 1);
    putBE (b, (uint32_t) values.size());
    // Zeroed, with at most 27 characters copied, so a long name is cut but still terminated.
    char prgName[28] {};
    std::strncpy (prgName, name, 27);
    b.insert (b.end(), prgName, prgName + 28);
    for (float v : values)
        putFloatBE (b, v);
    return b;
}

// Has the same header, but after the name come the chunk length at byte 56 and the chunk from byte
// 60, hence 52 plus the chunk in the size field.
std::vector<uint8_t> fxpChunk (const std::vector<uint8_t>& chunk)
{
    std::vector<uint8_t> b;
    putTag (b, "CcnK");
    putBE (b, (uint32_t) (52 + chunk.size()));
    putTag (b, "FPCh");
    putBE (b, 1);
    putTag (b, "Vkra");
    putBE (b, 1);
    putBE (b, 167);
    char prgName[28] = "Chunky";
    b.insert (b.end(), prgName, prgName + 28);
    putBE (b, (uint32_t) chunk.size());
    b.insert (b.end(), chunk.begin(), chunk.end());
    return b;
}

// Builds a bank: a 28-byte header with the program count at byte 24, 128 zero bytes, then whole
// program files from byte 156.
std::vector<uint8_t> fxbPrograms (const std::vector<std::vector<uint8_t>>& programs)
{
    std::vector<uint8_t> b;
    putTag (b, "CcnK");
    // The size stays 0, so the reader has to accept a bank without a true size here.
    putBE (b, 0);
    putTag (b, "FxBk");
    putBE (b, 1);
    putTag (b, "Vkra");
    putBE (b, 1);
    putBE (b, (uint32_t) programs.size());
    b.resize (b.size() + 128, 0);
    for (const auto& p : programs)
        b.insert (b.end(), p.begin(), p.end());
    return b;
}

// A bank with a single chunk, whose length stands at byte 156 and whose data starts at 160.
std::vector<uint8_t> fxbChunk (const std::vector<uint8_t>& chunk)
{
    std::vector<uint8_t> b;
    putTag (b, "CcnK");
    putBE (b, 0);
    putTag (b, "FBCh");
    putBE (b, 1);
    putTag (b, "Vkra");
    putBE (b, 1);
    putBE (b, 1);
    b.resize (b.size() + 128, 0);
    putBE (b, (uint32_t) chunk.size());
    b.insert (b.end(), chunk.begin(), chunk.end());
    return b;
}

const std::string kProgramText = "<Program Name=\"A\"><Parameters On1=\"1\"/></Program>";
} // namespace

TEST (StateChunk, DecodesWrappedXml)
{
    PluginProcess process;
    auto bytes = wrapped (kProgramText, (int32_t) kProgramText.size());
    std::unique_ptr<juce::XmlElement> xml (process.createXmlFromState (bytes.data(), (int) bytes.size()));
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "Program");
    EXPECT_EQ (xml->getStringAttribute ("Name"), "A");
}

// A length beyond the data is cut down to what is there; one that is zero, negative or too short
// for the text gives no element.
TEST (StateChunk, LengthFieldCases)
{
    PluginProcess process;
    // keep is the number of text bytes left after the 8-byte header; -1 leaves the chunk whole.
    const struct { int32_t length; int keep; bool parses; } cases[] = {
        { 0, -1, false },                                  // zero length
        { -5, -1, false },                                 // negative length
        { (int32_t) kProgramText.size() + 1000, -1, true }, // longer than the chunk: clamped
        { 0x7fffffff, -1, true },
        { (int32_t) kProgramText.size(), 20, false },       // truncated text does not parse
        { 10, -1, false },                                  // length cuts the text short
    };
    for (const auto& c : cases)
    {
        auto bytes = wrapped (kProgramText, c.length);
        if (c.keep >= 0)
            bytes.resize (8 + (size_t) c.keep);
        std::unique_ptr<juce::XmlElement> xml (process.createXmlFromState (bytes.data(), (int) bytes.size()));
        EXPECT_EQ (xml != nullptr, c.parses) << c.length;
    }
    // A null pointer is refused even with a size of 100, and so is a chunk that ends before its
    // length field.
    EXPECT_EQ (process.createXmlFromState (nullptr, 100), nullptr);
    const uint8_t tiny[4] = { 0x56, 0x43, 0x32, 0x21 };
    EXPECT_EQ (process.createXmlFromState (tiny, 4), nullptr);
}

// Passes when every call returns; what is decoded is not checked. The fixed seed repeats the same
// input on each run.
TEST (StateChunk, GarbageNeverReadsPastTheEnd)
{
    PluginProcess process;
    std::mt19937 rng (1234);
    for (int round = 0; round < 2000; ++round)
    {
        // Exact-size heap copies let a sanitizer or the allocator catch overreads.
        const size_t n = rng() % 64;
        std::vector<uint8_t> bytes (n);
        for (auto& b : bytes)
            b = (uint8_t) rng();
        // Odd rounds get a length of 0 to 79 against at most 55 bytes of text, so lengths within
        // and beyond the data both occur. Purely random fields would nearly all be huge or
        // negative.
        if (n >= 8 && (round & 1))
            bytes[4] = (uint8_t) (rng() % 80), bytes[5] = bytes[6] = bytes[7] = 0;
        std::unique_ptr<uint8_t[]> copy (new uint8_t[n + 1]);
        std::memcpy (copy.get(), bytes.data(), n);
        std::unique_ptr<juce::XmlElement> xml (process.createXmlFromState (copy.get(), (int) n));
        juce::ignoreUnused (xml);
    }
}

// Values become attributes under the parameter names, by index: entries 0, 1 and 166 are
// VisibleVoice, On1 and OutputVolume.
TEST (FxFiles, ParameterProgramBecomesProgramXml)
{
    std::vector<float> values ((size_t) kNumProductParameters, 0.25f);
    values[0] = 1.0f;
    values[1] = 2.0f; // out of range: limited
    const auto fxp = fxpParams ("Lead", values);
    juce::String text;
    ASSERT_TRUE (PresetFileReader::fxDataToXml (fxp.data(), fxp.size(), false, text));
    auto xml = juce::parseXML (text);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "Program");
    EXPECT_EQ (xml->getStringAttribute ("Name"), "Lead");
    const auto* p = xml->getChildByName ("Parameters");
    ASSERT_NE (p, nullptr);
    EXPECT_EQ (p->getNumAttributes(), kNumProductParameters);
    EXPECT_EQ (p->getDoubleAttribute ("VisibleVoice"), 1.0);
    EXPECT_EQ (p->getDoubleAttribute ("On1"), 1.0);
    EXPECT_EQ (p->getDoubleAttribute ("OutputVolume"), 0.25);
}

// A chunk may hold a wrapped state or bare XML text, and both have to come through in a program
// file as well as in a bank.
TEST (FxFiles, ChunkProgramsAndBanksCarryTheirXml)
{
    const auto state = wrapped (kProgramText, (int32_t) kProgramText.size());
    const std::vector<uint8_t> plain (kProgramText.begin(), kProgramText.end());
    for (const auto& chunk : { state, plain })
    {
        juce::String text;
        const auto fxp = fxpChunk (chunk);
        ASSERT_TRUE (PresetFileReader::fxDataToXml (fxp.data(), fxp.size(), false, text));
        EXPECT_TRUE (text.contains ("On1=\"1\""));
        const auto fxb = fxbChunk (chunk);
        ASSERT_TRUE (PresetFileReader::fxDataToXml (fxb.data(), fxb.size(), true, text));
        EXPECT_TRUE (text.contains ("On1=\"1\""));
        // A program file is not a bank file and the other way round.
        EXPECT_FALSE (PresetFileReader::fxDataToXml (fxp.data(), fxp.size(), true, text));
        EXPECT_FALSE (PresetFileReader::fxDataToXml (fxb.data(), fxb.size(), false, text));
    }

    // These programs carry one and two values, so a program need not have all 167 parameters to be
    // read.
    const auto bank = fxbPrograms ({ fxpParams ("One", { 0.5f }), fxpParams ("Two", { 0.0f, 1.0f }) });
    juce::String text;
    ASSERT_TRUE (PresetFileReader::fxDataToXml (bank.data(), bank.size(), true, text));
    auto xml = juce::parseXML (text);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "Bank");
    ASSERT_EQ (xml->getNumChildElements(), 2);
    EXPECT_EQ (xml->getChildElement (1)->getStringAttribute ("Name"), "Two");
}

TEST (FxFiles, TruncatedOversizedAndGarbageFilesAreRefused)
{
    const auto state = wrapped (kProgramText, (int32_t) kProgramText.size());
    const std::vector<std::vector<uint8_t>> goods = {
        fxpParams ("P", std::vector<float> (10, 0.5f)), fxpChunk (state), fxbChunk (state),
        fxbPrograms ({ fxpParams ("A", { 0.1f, 0.2f }), fxpParams ("B", { 0.3f }) }),
    };
    for (size_t g = 0; g < goods.size(); ++g)
    {
        // Relies on the order of goods: two program files, then two banks.
        const bool bank = g >= 2;
        // Every truncation fails without reading past the end.
        for (size_t n = 0; n < goods[g].size(); ++n)
        {
            std::unique_ptr<uint8_t[]> copy (new uint8_t[n + 1]);
            std::memcpy (copy.get(), goods[g].data(), n);
            juce::String text;
            EXPECT_FALSE (PresetFileReader::fxDataToXml (copy.get(), n, bank, text)) << g << " cut at " << n;
            EXPECT_TRUE (text.isEmpty());
        }
    }

    // Size fields far beyond the data.
    auto big = fxpChunk (state);
    // Byte 56 is the high byte of the chunk length, which now claims over two billion bytes.
    big[56] = 0x7f;
    juce::String text;
    EXPECT_FALSE (PresetFileReader::fxDataToXml (big.data(), big.size(), false, text));
    auto many = fxpParams ("P", { 0.5f });
    // Byte 24 is the high byte of the parameter count, now 0x7f000001 against a single value;
    // times 4 bytes each, that no longer fits in 32 bits.
    many[24] = 0x7f;
    EXPECT_FALSE (PresetFileReader::fxDataToXml (many.data(), many.size(), false, text));
    auto negative = fxbPrograms ({ fxpParams ("A", { 0.1f }) });
    // The program count becomes 0xff000001, which is negative when read as a signed number.
    negative[24] = 0xff;
    EXPECT_FALSE (PresetFileReader::fxDataToXml (negative.data(), negative.size(), true, text));

    std::mt19937 rng (99);
    // A file with a few changed bytes may still be valid, so no result is checked, only that each
    // call returns.
    for (int round = 0; round < 3000; ++round)
    {
        auto bytes = goods[(size_t) round % goods.size()];
        const int flips = 1 + (int) (rng() % 6);
        for (int f = 0; f < flips; ++f)
            bytes[rng() % bytes.size()] = (uint8_t) rng();
        bytes.resize (bytes.size() - rng() % 8);
        std::unique_ptr<uint8_t[]> copy (new uint8_t[bytes.size() + 1]);
        std::memcpy (copy.get(), bytes.data(), bytes.size());
        juce::String out;
        PresetFileReader::fxDataToXml (copy.get(), bytes.size(), round & 1, out);
    }
}

// The last argument selects the format: 0 for XML, 1 for a program file, 2 for a bank.
// TemporaryFile deletes the files when the test ends.
TEST (FxFiles, ReadPresetFileByKind)
{
    PluginProcess process;
    juce::TemporaryFile xmlFile (".xml"), fxpFile (".fxp"), junk (".fxb");
    ASSERT_TRUE (xmlFile.getFile().replaceWithText (kProgramText));
    const auto fxp = fxpChunk (wrapped (kProgramText, (int32_t) kProgramText.size()));
    ASSERT_TRUE (fxpFile.getFile().replaceWithData (fxp.data(), fxp.size()));
    ASSERT_TRUE (junk.getFile().replaceWithText ("not a bank"));

    juce::String text;
    EXPECT_TRUE (process.readPresetFile (xmlFile.getFile().getFullPathName(), text, 0));
    EXPECT_TRUE (text.startsWith ("<Program"));
    EXPECT_TRUE (process.readPresetFile (fxpFile.getFile().getFullPathName(), text, 1));
    EXPECT_TRUE (text.contains ("On1"));
    EXPECT_FALSE (process.readPresetFile (junk.getFile().getFullPathName(), text, 2));
    // text still held the program from the call before, so a failed read has to clear it.
    EXPECT_TRUE (text.isEmpty());
    EXPECT_FALSE (process.readPresetFile (fxpFile.getFile().getFullPathName(), text, 0));
}
