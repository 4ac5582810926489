/*
 * Turns preset aliases into paths below the user's Presets or Partsets folder, and preset files
 * into program or bank text. An alias goes through slash conversion, the token tests and the check
 * of its remainder before resolveAliasedPath joins it to the library folder; an empty string means
 * there is no path. The format readers all lead to readWithKind, which asks the processor when one
 * is set and otherwise uses readPresetFileData. The kind numbers 0, 1 and 2 for XML, .fxp and .fxb
 * run through that chain, and the caller's text is changed only on success.
 */
#include "core/PresetLibrary.h"

#include "core/PresetXml.h"
#include "core/ProcessBase.h"
#include "core/SafeFileWriter.h"
#include "core/platform/PathRules.h"
#include "core/platform/PlatformFiles.h"

#include <filesystem>
#include <system_error>

namespace
{
bool startsWithToken (const juce::String& alias, const char* token) { return alias.startsWith (token); }

/** A relative path below a library folder by this system's rules (no "..", and on Windows no
    "..\\", drive, stream or device name either). */
bool staysBelow (const juce::String& rest, bool needsLeadingSlash)
{
    return PathRules::staysBelow (rest, needsLeadingSlash, PathRules::native);
}

// The first byte is the most significant: 00 00 01 02 gives 258. Each byte is widened to unsigned
// before the shift, since a byte of 128 or more shifted by 24 as an int would reach the sign bit.
// The caller makes sure that four bytes are there.
uint32_t readBigEndian32 (const uint8_t* p) noexcept
{
    return ((uint32_t) p[0] << 24) | ((uint32_t) p[1] << 16) | ((uint32_t) p[2] << 8) | (uint32_t) p[3];
}

juce::String textOfBytes (const void* data, size_t size) { return PresetXml::textOfBytes (data, size); }

/** The element in a .fxp (kind 1) or .fxb (kind 2) file's bytes; every header field is
    checked against the length first. */
std::unique_ptr<juce::XmlElement> decodeVstFile (const juce::MemoryBlock& data, int kind)
{
    // Signed 64-bit arithmetic keeps the sums below from overflowing, whatever 32-bit length the
    // file states.
    const int64_t size = (int64_t) data.getSize();
    const int64_t sizeField = kind == 1 ? 56 : 156;
    const int64_t chunkStart = sizeField + 4;
    // Guarantees that the length field itself can be read: kind 1 needs at least 60 + 4 = 64
    // bytes, kind 2 at least 160.
    if (size < chunkStart + (kind == 1 ? 4 : 0) || size < chunkStart)
        return {};
    const auto* bytes = static_cast<const uint8_t*> (data.getData());
    // Read as signed, so a length with its top bit set turns negative and is refused by the next
    // test. A kind 2 file with a chunk of 100 bytes needs 160 + 100 = 260 bytes; bytes beyond that
    // are ignored.
    const int64_t chunkSize = (int32_t) readBigEndian32 (bytes + sizeField);
    if (chunkSize <= 0 || chunkStart + chunkSize > size)
        return {};
    return readStateChunkXml (bytes + chunkStart, (size_t) chunkSize);
}
} // namespace

//==============================================================================
juce::String getUserDataFolder (const juce::String& libraryRoot, const juce::String& sub, bool makeMissing)
{
    // Checked before any folder is touched, so a refused name never leads to a folder being made.
    if (! staysBelow (sub, false))
        return {};

    juce::String text;
    if (libraryRoot.isNotEmpty())
    {
        // A relative root would land in whatever folder (or on whatever drive) the host runs in.
        if (! PathRules::isFullPath (libraryRoot, PathRules::native))
            return {};
        text = libraryRoot + "/" + "Tarvo2" + "/" + sub;
    }
    else
    {
        const auto documents = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
        if (documents.getFullPathName().isEmpty())
            return {};
        text = documents.getFullPathName() + "/Vesker/" + "Tarvo2" + "/" + sub;
    }

    const juce::File folder (text);
    if (folder.exists())
        return text;
    // The tests run from left to right: without makeMissing the function leaves before
    // createDirectory, and the disk stays unchanged.
    if (! makeMissing || folder.createDirectory().failed() || ! folder.exists())
        return {};
    return text;
}

juce::String getUserDataFolder (const juce::String& libraryRoot, const juce::String& sub)
{
    return getUserDataFolder (libraryRoot, sub, true);
}

juce::String resolveAliasedPath (const juce::String& libraryRoot, const juce::String& alias)
{
    return resolveAliasedPath (libraryRoot, alias, true);
}

juce::String aliasWithSlashes (const juce::String& alias, PathRules::Style style)
{
    const bool names = isUserPresetAlias (alias) || isUserXmlBankAlias (alias) || isUserFxpAlias (alias)
                       || isUserFxbAlias (alias) || isUserPartsetAlias (alias);
    // Only the part after the token is converted, for example [UsBk]\A\b.xml\3 to
    // [UsBk]/A/b.xml/3, so the separator in front of a program number becomes a slash as well.
    if (! names || style != PathRules::Style::windows || ! alias.containsChar ('\\'))
        return alias;
    return alias.substring (0, AliasToken::length) + alias.substring (AliasToken::length).replaceCharacter ('\\', '/');
}

juce::String resolveAliasedPath (const juce::String& libraryRoot, const juce::String& givenAlias, bool makeFolders)
{
    const auto alias = aliasWithSlashes (givenAlias);
    juce::String sub;
    if (isUserPresetAlias (alias) || isUserXmlBankAlias (alias) || isUserFxpAlias (alias) || isUserFxbAlias (alias))
        sub = "Presets";
    else if (isUserPartsetAlias (alias))
        sub = "Partsets";
    else
        return {};

    const auto rest = alias.substring (AliasToken::length);
    // The rest keeps its leading slash, as in "/My/a.xml", and must have one: "[User]abc" would
    // otherwise be joined to "Presetsabc", a neighbour of the library folder. This runs before
    // getUserDataFolder, so a refused alias creates nothing.
    if (! staysBelow (rest, true))
        return {};

    const auto folder = getUserDataFolder (libraryRoot, sub, makeFolders);
    if (folder.isEmpty())
        return {};

    const auto path = folder + rest;
    const juce::File root (folder), target (path);
    // A second check on the joined path, made by juce::File after the textual one; the folder
    // itself is allowed as a target.
    if (target != root && ! target.isAChildOf (root))
        return {};
    return path;
}

void splitAliasPath (const juce::String& text, juce::StringArray& out)
{
    // Empty components between slashes are kept, but a slash at the end adds none: "a//b" gives
    // "a", "" and "b", while "a/" gives only "a". Entries already in out stay.
    auto rest = text;
    while (rest.isNotEmpty())
    {
        const int slash = rest.indexOfChar ('/');
        if (slash < 0)
        {
            out.add (rest);
            break;
        }
        out.add (rest.substring (0, slash));
        rest = rest.substring (slash + 1);
    }
}

juce::String getAliasFolder (const juce::String& alias)
{
    juce::StringArray parts;
    splitAliasPath (alias, parts);
    const bool inBank = isUserFxbAlias (alias) || isHostBankAlias (alias) || isUserXmlBankAlias (alias);
    // An alias into a bank loses the program number as well as the file name. [User]/My/a.xml has
    // three parts and gives [User]/My; [UsBk]/b.xml/3 also has three and gives [UsBk]; [BkCk]/5
    // has two, which leaves nothing.
    const int k = parts.size() - (inBank ? 2 : 1);
    if (k <= 0)
        return {};
    return parts.joinIntoString ("/", 0, k);
}

juce::String replaceAliasToken (const juce::String& alias, const juce::String& token)
{
    // The old token is not examined, only counted off by the new one's length: [UsBk]/a.xml with
    // [User] becomes [User]/a.xml.
    if (alias.length() < token.length())
        return {};
    return token + alias.substring (token.length());
}

juce::String realFilePath (const juce::String& path)
{
    std::error_code error;
    // weakly_canonical resolves the part of the path that exists and tidies the rest as text, so a
    // file that is not there yet still gets a path. Errors arrive in the error code and lead to
    // the fallback below instead of an exception.
    const auto real = std::filesystem::weakly_canonical (std::filesystem::u8path (path.toStdString()), error);
    if (error || real.empty())
        return juce::File (path).getFullPathName();
    return juce::String::fromUTF8 (real.u8string().c_str());
}

int getAliasProgramNumber (const juce::String& alias)
{
    const int slash = alias.lastIndexOfChar ('/');
    if (slash < 0)
        return 0;
    // Whatever follows the last slash is parsed, so the result has a meaning only for aliases that
    // end in a number: [UsBk]/b.xml/12 gives 12.
    return PresetXml::parseInteger (alias.substring (slash + 1));
}

bool isUserPresetAlias (const juce::String& a) { return startsWithToken (a, AliasToken::user); }
bool isFactoryPresetAlias (const juce::String& a) { return startsWithToken (a, AliasToken::factory); }
bool isCategoryAlias (const juce::String& a) { return startsWithToken (a, AliasToken::category); }
bool isHostBankAlias (const juce::String& a) { return startsWithToken (a, AliasToken::hostBank); }
bool isUserXmlBankAlias (const juce::String& a) { return startsWithToken (a, AliasToken::userBank); }
bool isUserFxpAlias (const juce::String& a) { return startsWithToken (a, AliasToken::userFxp); }
bool isUserFxbAlias (const juce::String& a) { return startsWithToken (a, AliasToken::userFxb); }
bool isUserPartsetAlias (const juce::String& a) { return startsWithToken (a, AliasToken::partset); }
bool isFactoryPartsetAlias (const juce::String& a) { return startsWithToken (a, AliasToken::factoryPartset); }

bool isSafeFileName (const juce::String& name) { return PathRules::isSingleComponent (name, PathRules::native); }

//==============================================================================
bool readFileCapped (const juce::File& file, juce::MemoryBlock& data)
{
    // Opened without waiting and checked on the open handle, as the preferences are read: a
    // pipe or a device put in the file's place, even between a look at the path and the
    // opening, is never read and never holds the reader up. A link to a file is read.
    const auto found = PlatformFiles::readRegularFile (file, (size_t) PresetXml::kMaxTextBytes, data);
    // A file longer than the cap (one that grew meanwhile, too) is refused whole.
    return found.status == PlatformFiles::ReadResult::Status::read && found.complete && data.getSize() > 0;
}

bool replaceFileContents (const juce::File& file, const juce::String& text)
{
    return SafeFileWriter::replaceContents (file, text).wasOk();
}

std::unique_ptr<juce::XmlElement> readStateChunkXml (const void* data, size_t size)
{
    return PresetXml::readStateChunk (data, size);
}

//==============================================================================
juce::String PresetLibrary::convertPresetFileData (const juce::MemoryBlock& data, int kind)
{
    if (data.getSize() == 0)
        return {};
    // Plain text is handed on without being parsed, so malformed XML shows up only when the caller
    // parses it.
    if (kind == 0)
        return textOfBytes (data.getData(), data.getSize());
    if (kind != 1 && kind != 2)
        return {};
    auto element = decodeVstFile (data, kind);
    // The decoded element is written back as text, so that all three kinds leave here in the same
    // form.
    return element != nullptr ? PresetXml::toOneLine (*element) : juce::String();
}

bool PresetLibrary::readPresetFileData (const juce::String& path, juce::String& xml, int kind)
{
    if (path.isEmpty())
        return false;
    juce::MemoryBlock data;
    if (! readFileCapped (juce::File (path), data))
        return false;
    auto text = convertPresetFileData (data, kind);
    if (text.isEmpty())
        return false;
    xml = text;
    return true;
}

bool PresetLibrary::readWithKind (const juce::String& filePath, juce::String& xml, int kind) const
{
    // An alias that resolved to nothing arrives as an empty path and ends here. Relative paths are
    // refused before a juce::File is made from them.
    if (filePath.isEmpty() || ! juce::File::isAbsolutePath (filePath)
        || ! PlatformFiles::attributesOf (juce::File (filePath)).exists)
        return false;
    if (processor != nullptr)
    {
        juce::String text;
        // An empty text counts as a failure even when the processor reports success, just as in
        // readPresetFileData.
        if (! processor->readPresetFile (filePath, text, kind) || text.isEmpty())
            return false;
        xml = text;
        return true;
    }
    return readPresetFileData (filePath, xml, kind);
}

bool PresetLibrary::readXmlPresetFile (const juce::String& path, juce::String& xml) const
{
    return readWithKind (path, xml, 0);
}

bool PresetLibrary::readXmlBankFile (const juce::String& path, juce::String& xml) const
{
    if (! path.containsChar ('/'))
        return false;
    // Cuts ".../b.xml/3" to ".../b.xml" and returns the whole bank; picking program 3 out of it is
    // left to the caller.
    return readWithKind (path.upToLastOccurrenceOf ("/", false, false), xml, 0);
}

bool PresetLibrary::readFxpPresetFile (const juce::String& path, juce::String& xml) const
{
    return readWithKind (path, xml, 1);
}

bool PresetLibrary::readFxbBankFile (const juce::String& path, juce::String& xml) const
{
    if (! path.containsChar ('/'))
        return false;
    return readWithKind (path.upToLastOccurrenceOf ("/", false, false), xml, 2);
}

std::unique_ptr<juce::XmlElement> PresetLibrary::readFxpProgramXml (const juce::String& path) const
{
    juce::String text;
    // readWithKind delivers text on either of its routes, so the element is parsed from that text
    // here.
    return readWithKind (path, text, 1) ? PresetXml::parse (text) : nullptr;
}

std::unique_ptr<juce::XmlElement> PresetLibrary::readFxbBankXml (const juce::String& path) const
{
    juce::String text;
    return readWithKind (path, text, 2) ? PresetXml::parse (text) : nullptr;
}
