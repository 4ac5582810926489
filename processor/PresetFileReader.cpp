/*
 * Converts program and bank files in the big-endian FXP/FXB layout into one line of XML, the form
 * in which presets are handed on. An opaque chunk is unpacked as XML, while a plain list of
 * parameter values is rebuilt as a "Program" element with the names of the parameter table. Each
 * size and count from the file is checked against the data before it is used, and a failure leaves
 * the output text empty. The PluginProcess methods at the end connect this to preset files, saved
 * states and program upgrades.
 */
#include "processor/PresetFileReader.h"

#include "core/PresetLibrary.h"
#include "core/PresetXml.h"
#include "core/ProcessBase.h"
#include "processor/ParameterTable.h"
#include "processor/FirstEditionUpgrader.h"
#include "processor/PluginProcess.h"

#include <cstring>

namespace PresetFileReader
{
namespace
{
constexpr size_t kProgramHeader = 56; // up to the end of the program name
constexpr size_t kBankHeader = 156;   // up to the end of the reserved block
constexpr int kMaxFxParameters = 4096;

// Packs the characters in the order in which u32() reads bytes, so the two compare directly:
// "CcnK" is 0x43636E4B on any machine. The casts through uint8_t keep a signed char from spreading
// its sign bit.
uint32_t fourCC (const char* s)
{
    return ((uint32_t) (uint8_t) s[0] << 24) | ((uint32_t) (uint8_t) s[1] << 16) | ((uint32_t) (uint8_t) s[2] << 8)
           | (uint32_t) (uint8_t) s[3];
}

/** Bounds-checked big-endian reader. */
struct Reader
{
    const uint8_t* data;
    size_t size;

    // Compares by subtraction because offset + n could wrap around. The first test keeps size -
    // offset from going below zero: with 100 bytes and offset 60, n may be at most 40.
    bool has (size_t offset, size_t n) const noexcept { return offset <= size && n <= size - offset; }
    // Does no checking of its own; callers call has() for the range first.
    uint32_t u32 (size_t offset) const noexcept
    {
        const uint8_t* p = data + offset;
        return ((uint32_t) p[0] << 24) | ((uint32_t) p[1] << 16) | ((uint32_t) p[2] << 8) | (uint32_t) p[3];
    }
    int32_t i32 (size_t offset) const noexcept { return (int32_t) u32 (offset); }
    float f32 (size_t offset) const noexcept
    {
        const uint32_t bits = u32 (offset);
        float f;
        std::memcpy (&f, &bits, sizeof (f));
        return f;
    }
};

/** The XML text in an opaque chunk: a wrapped state, or plain XML text. */
bool chunkToXml (const uint8_t* chunk, size_t size, juce::String& xmlOut)
{
    // The wrapped form is tried first, and plain text only if that fails. Data that is neither
    // leaves xml null and the output untouched.
    auto xml = readStateChunkXml (chunk, size);
    if (xml == nullptr)
    {
        const auto text = juce::String::fromUTF8 ((const char*) chunk, (int) juce::jmin (size, (size_t) 0x7fffffff));
        xml = PresetXml::parse (text);
    }
    if (xml != nullptr)
    {
        xmlOut = PresetXml::toOneLine (*xml);
        return true;
    }
    return false;
}

/** A "Program" element from a parameter-list program at offset; null when incomplete. */
std::unique_ptr<juce::XmlElement> readParameterProgram (const Reader& r, size_t offset, size_t& end)
{
    // The length test must stay first, as the reads behind it rely on it.
    if (! r.has (offset, kProgramHeader) || r.u32 (offset) != fourCC ("CcnK") || r.u32 (offset + 8) != fourCC ("FxCk"))
        return nullptr;
    // The count is read as signed, so a set top bit shows up as negative and is refused. For 167
    // parameters the program needs 56 + 668 = 724 bytes from offset.
    const int32_t numParams = r.i32 (offset + 24);
    if (numParams < 0 || numParams > kMaxFxParameters || ! r.has (offset + kProgramHeader, (size_t) numParams * 4))
        return nullptr;

    // The name field is 28 bytes and may be full without a closing zero; the 29th byte supplies
    // one.
    char name[29] {};
    std::memcpy (name, r.data + offset + 28, 28);
    auto program = std::make_unique<juce::XmlElement> ("Program");
    program->setAttribute ("Version", 2);
    program->setAttribute ("Application", "Tarvo2");
    program->setAttribute ("Name", juce::String::fromUTF8 (name));
    auto* parameters = program->createNewChildElement ("Parameters");
    // Values are matched to parameters by position. Extra values in the file are ignored, and
    // parameters beyond a short list get no attribute.
    for (int i = 0; i < juce::jmin (numParams, kNumProductParameters); ++i)
    {
        const float v = r.f32 (offset + kProgramHeader + (size_t) i * 4);
        const float unit = v >= 0.0f ? (v <= 1.0f ? v : 1.0f) : 0.0f; // also drops NaN
        parameters->setAttribute (getParameterSpec (i)->name, ProcessBase::formatG9 ((double) unit));
    }
    // Uses the file's own count, not the limited one of the loop, so that ignored values are
    // skipped too and the next program is found.
    end = offset + kProgramHeader + (size_t) numParams * 4;
    return program;
}
} // namespace

bool fxDataToXml (const void* data, size_t size, bool bank, juce::String& xmlOut)
{
    xmlOut.clear();
    if (data == nullptr)
        return false;
    const Reader r { static_cast<const uint8_t*> (data), size };
    // Twelve bytes cover the leading mark and the kind at offset 8. The size field between them is
    // not consulted.
    if (! r.has (0, 12) || r.u32 (0) != fourCC ("CcnK"))
        return false;
    const uint32_t kind = r.u32 (8);

    if (! bank)
    {
        if (kind == fourCC ("FPCh"))
        {
            if (! r.has (kProgramHeader, 4))
                return false;
            // The chunk length follows the program header. It is signed in the file, so zero and
            // negative lengths are refused before the cast to size_t could make them huge.
            const int32_t chunkSize = r.i32 (kProgramHeader);
            if (chunkSize <= 0 || ! r.has (kProgramHeader + 4, (size_t) chunkSize))
                return false;
            return chunkToXml (r.data + kProgramHeader + 4, (size_t) chunkSize, xmlOut);
        }
        // Every other kind ends up here; readParameterProgram() itself refuses anything but a
        // parameter list.
        size_t end = 0;
        if (auto program = readParameterProgram (r, 0, end))
        {
            xmlOut = PresetXml::toOneLine (*program);
            return true;
        }
        return false;
    }

    if (kind == fourCC ("FBCh"))
    {
        if (! r.has (kBankHeader, 4))
            return false;
        const int32_t chunkSize = r.i32 (kBankHeader);
        if (chunkSize <= 0 || ! r.has (kBankHeader + 4, (size_t) chunkSize))
            return false;
        return chunkToXml (r.data + kBankHeader + 4, (size_t) chunkSize, xmlOut);
    }
    if (kind != fourCC ("FxBk") || ! r.has (0, kBankHeader))
        return false;
    const int32_t numPrograms = r.i32 (24);
    if (numPrograms <= 0 || numPrograms > 1024)
        return false;
    juce::XmlElement bankXml ("Bank");
    bankXml.setAttribute ("Application", "Tarvo2"); // like its programs: the folder scan lists it
    size_t offset = kBankHeader;
    for (int i = 0; i < numPrograms; ++i)
    {
        // Each program in the bank carries its own complete header. A single unreadable one
        // rejects the whole bank, and xmlOut is still empty then.
        size_t end = 0;
        auto program = readParameterProgram (r, offset, end);
        if (program == nullptr)
            return false;
        // The bank element takes ownership of the program.
        bankXml.addChildElement (program.release());
        offset = end;
    }
    xmlOut = PresetXml::toOneLine (bankXml);
    return true;
}
} // namespace PresetFileReader

//==============================================================================
juce::XmlElement* PluginProcess::createXmlFromState (const void* data, int size)
{
    // The size test also stops negative sizes before the cast to size_t. The caller owns the
    // returned element.
    return size < 8 ? nullptr : readStateChunkXml (data, (size_t) size).release();
}

bool PluginProcess::readPresetFile (const juce::String& filePath, juce::String& xmlOut, int kind)
{
    xmlOut.clear();
    // Kind 0 is read by the preset library. Of the others, 2 means a bank and any other number a
    // single program.
    if (kind == 0)
        return PresetLibrary::readPresetFileData (filePath, xmlOut, 0);

    juce::MemoryBlock block;
    if (! readFileCapped (juce::File (filePath), block))
        return false;
    return PresetFileReader::fxDataToXml (block.getData(), block.getSize(), kind == 2, xmlOut);
}

bool PluginProcess::upgradeProgram (juce::XmlElement* program, int fromVersion, int)
{
    // The target version is ignored; only the source version decides what the upgrade does.
    return program != nullptr && FirstEdition::upgradeProgram (*program, fromVersion);
}
