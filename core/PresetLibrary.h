#pragma once
// The user library on disk: aliased preset paths, the user data folders and the readers
// that turn XML, VST program (.fxp) and VST bank (.fxb) files into program or bank text.
//
// An alias is a six-character token naming a root, then the path below it and, for a
// program inside a bank, "/" and the program's number. User aliases only ever resolve to
// paths inside the library's "Presets" or "Partsets" folder; anything else resolves to
// nothing.

#include "core/platform/PathRules.h"

#include <juce_core/juce_core.h>

#include <memory>

class ProcessBase;

namespace AliasToken
{
static constexpr const char* user = "[User]";
static constexpr const char* userBank = "[UsBk]";
static constexpr const char* userFxp = "[UsFp]";
static constexpr const char* userFxb = "[UsFb]";
static constexpr const char* partset = "[Part]";
static constexpr const char* factory = "[Fact]";
static constexpr const char* factoryPartset = "[FPrt]";
static constexpr const char* hostBank = "[BkCk]";
static constexpr const char* category = "[Ctgr]";
static constexpr const char* host = "[Host]";
static constexpr int length = 6;
} // namespace AliasToken

/** The folder libraryRoot/Tarvo2/sub (or <documents>/Vesker/Tarvo2/sub), made when missing
    and makeMissing is set; empty when it does not exist afterwards or sub would leave the
    library. */
juce::String getUserDataFolder (const juce::String& libraryRoot, const juce::String& sub, bool makeMissing);
/** The same, making the folder when it is missing. */
juce::String getUserDataFolder (const juce::String& libraryRoot, const juce::String& sub);
/** The alias as the library spells it. A user alias (one that names a file or folder of the
    library) written with backslashes where they separate folders, as on Windows, has "/" there:
    [User]\My\a.xml is [User]/My/a.xml. Other aliases, and every alias where a backslash is a
    character of a name (POSIX), come back unchanged. */
juce::String aliasWithSlashes (const juce::String& alias, PathRules::Style style = PathRules::native);
/** The file path of a user alias, in either spelling above; empty for other tokens, a missing
    library folder (made first when makeFolders is set), or a rest that would leave the presets
    or partsets folder ("..", no leading separator). Background readers pass makeFolders false:
    they never create. */
juce::String resolveAliasedPath (const juce::String& libraryRoot, const juce::String& alias, bool makeFolders);
/** The same, making the library folder when it is missing. */
juce::String resolveAliasedPath (const juce::String& libraryRoot, const juce::String& alias);
/** The folder alias that contains an aliased preset. */
juce::String getAliasFolder (const juce::String& alias);
/** Appends the "/"-separated components of the text to out. */
void splitAliasPath (const juce::String& text, juce::StringArray& out);
/** The alias with its first token-length characters replaced by the token; empty when shorter. */
juce::String replaceAliasToken (const juce::String& alias, const juce::String& token);
/** The file's real path: symbolic links followed, "." components and repeated separators
    gone, so that every spelling of one file gives one text; the path as given when it
    cannot be worked out. */
juce::String realFilePath (const juce::String& path);
/** The decimal number after the alias's last "/" (0 when none). */
int getAliasProgramNumber (const juce::String& alias);

bool isUserPresetAlias (const juce::String& alias);
bool isFactoryPresetAlias (const juce::String& alias);
bool isCategoryAlias (const juce::String& alias);
bool isHostBankAlias (const juce::String& alias);
bool isUserXmlBankAlias (const juce::String& alias);
bool isUserFxpAlias (const juce::String& alias);
bool isUserFxbAlias (const juce::String& alias);
bool isUserPartsetAlias (const juce::String& alias);
bool isFactoryPartsetAlias (const juce::String& alias);

/** A name usable as one file name inside a library folder: not blank, no separators or
    control characters, not "." or "..". */
bool isSafeFileName (const juce::String& name);

/** Reads a regular file (no device, pipe or folder) of at most PresetXml::kMaxTextBytes;
    false otherwise. */
bool readFileCapped (const juce::File& file, juce::MemoryBlock& data);
/** Replaces the file's contents as SafeFileWriter::replaceContents does (every byte on the disk
    before the old file is replaced); false on any failure, leaving the old file as it was. */
bool replaceFileContents (const juce::File& file, const juce::String& text);

/** The program or bank element in a host state chunk (magic 0x21324356, little-endian
    length, UTF-8 text); null when the chunk is short, truncated or not XML. */
std::unique_ptr<juce::XmlElement> readStateChunkXml (const void* data, size_t size);

class PresetLibrary
{
public:
    PresetLibrary() = default;

    /** The folder the user chose ("LibraryRoot"; empty means the default place). */
    juce::String libraryRoot;

    /** The processor whose readPresetFile the file readers call; without one they read
        the files themselves. */
    void setProcessor (ProcessBase* p) noexcept { processor = p; }

    juce::String getPresetsFolder() const { return getUserDataFolder (libraryRoot, "Presets"); }
    juce::String getPartsetsFolder() const { return getUserDataFolder (libraryRoot, "Partsets"); }
    juce::String resolve (const juce::String& alias, bool makeFolders = true) const
    {
        return resolveAliasedPath (libraryRoot, alias, makeFolders);
    }

    bool readXmlPresetFile (const juce::String& path, juce::String& xml) const;
    /** path ends with "/" and a program number, which is dropped. */
    bool readXmlBankFile (const juce::String& path, juce::String& xml) const;
    bool readFxpPresetFile (const juce::String& path, juce::String& xml) const;
    /** path ends with "/" and a program number, which is dropped. */
    bool readFxbBankFile (const juce::String& path, juce::String& xml) const;

    /** The program element of a .fxp file (same decoder as readFxpPresetFile); null when
        the file gives none. */
    std::unique_ptr<juce::XmlElement> readFxpProgramXml (const juce::String& path) const;
    /** The bank (or single program) element of a .fxb file at path (no program number). */
    std::unique_ptr<juce::XmlElement> readFxbBankXml (const juce::String& path) const;

    /** kind 0 XML text, 1 .fxp, 2 .fxb: the program or bank text of the file's bytes; empty
        when the bytes hold none. */
    static juce::String convertPresetFileData (const juce::MemoryBlock& data, int kind);
    /** Reads the file (regular files up to the size cap) and converts it; false when that
        gives no text. A processor's readPresetFile can call this. */
    static bool readPresetFileData (const juce::String& path, juce::String& xml, int kind);


private:
    bool readWithKind (const juce::String& filePath, juce::String& xml, int kind) const;

    ProcessBase* processor = nullptr;
};
