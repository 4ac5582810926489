#pragma once
// Text helpers shared by the program, bank, partset and program-change-list formats:
// one-line XML text, names matched ignoring case, locale-free numbers and guarded parsing.

#include <juce_core/juce_core.h>

#include <memory>
#include <vector>

/** One slot of the MIDI program-change list. An empty url means the slot is unlinked. */
struct ProgramChangeLink
{
    juce::String name;
    juce::String url;
};

constexpr int kNumProgramChangeSlots = 128;

namespace PresetXml
{
/** Largest preset text or file the readers accept. */
constexpr int64_t kMaxTextBytes = 16 * 1024 * 1024;

/** True when the text equals "Tarvo2" or "Tarvo", ignoring case. */
bool isOwnApplicationName (const juce::String& application);

/** The element alone on one line: no declaration, no line break. */
juce::String toOneLine (const juce::XmlElement& element);

/** The document element of the text (XmlReader), or null for empty, oversized, too deeply
    nested or malformed text. Accepts a declaration, comments, indentation and line breaks. */
std::unique_ptr<juce::XmlElement> parse (const juce::String& text);

/** The host chunk's magic, 0x21324356 little-endian ("VC2!"). */
constexpr uint32_t kStateChunkMagic = 0x21324356u;

/** UTF-8 (or UTF-16 with a byte-order mark) text of a file's or chunk's bytes, trailing zero
    bytes dropped; empty for binary data, invalid UTF-8 or more than kMaxTextBytes. */
juce::String textOfBytes (const void* data, size_t size);

/** The element of a host state chunk (magic, 32-bit little-endian length, UTF-8 text; the
    length never read past size); null when there is none. */
std::unique_ptr<juce::XmlElement> readStateChunk (const void* data, size_t size);

/** True when the tag matches ignoring case. */
bool hasTagIgnoringCase (const juce::XmlElement& element, const juce::String& tag);
/** The first child whose tag matches ignoring case, or null. */
juce::XmlElement* findChild (const juce::XmlElement& element, const juce::String& tag);
/** The index of the first attribute whose name matches ignoring case, or -1. */
int findAttribute (const juce::XmlElement& element, const juce::String& name);
/** The value of that attribute, or an empty text when there is none. */
juce::String getAttribute (const juce::XmlElement& element, const juce::String& name);

/** An element's attributes by name ignoring case, looked up in logarithmic time (a program
    reads every parameter's attribute by name). Built in one pass; the element must outlive it. */
class AttributeIndex
{
public:
    explicit AttributeIndex (const juce::XmlElement& element);
    /** The value of the first attribute of that name ignoring case, or null. */
    const juce::String* find (const juce::String& name) const;

private:
    struct Entry
    {
        juce::String folded, value;
        int position;
    };
    std::vector<Entry> entries;
};

/** Numbers as the C format "%.9g" writes them, whatever the process locale. */
juce::String formatNumber (double value);
/** The leading decimal number of the text (locale-free); 0 when there is none. */
double parseNumber (const juce::String& text);
/** C atoi: optional sign and leading digits; 0 when the text does not begin with a number. */
int parseInteger (const juce::String& text);

/** The "MIDIProgramChangeList" element of the 128 slots; the caller owns it. */
std::unique_ptr<juce::XmlElement> writeProgramChangeList (const ProgramChangeLink* links);

/** Reads a "MIDIProgramChangeList" element (its tag and "Version" not examined) into the slots:
    the "Application" must be ours and "Links" present, else false with nothing changed; the
    children of "Links" fill slots 0 upward, at most 128, later slots keep their contents. */
bool readProgramChangeLinks (const juce::XmlElement& list, ProgramChangeLink* links);

/** The size of the element's one-line text at the least (escapes can only add to it),
    found without writing the text. */
size_t leastTextBytes (const juce::XmlElement& element);

/** Child n (from 1) of a "Bank" or "Partsets" element; null otherwise. */
const juce::XmlElement* getBankChild (const juce::XmlElement* bank, int n);
/** Child n (from 1) of a "Bank" or "Partsets" text as one-line text; empty otherwise. */
juce::String getBankProgramXml (const juce::String& bankText, int n);
/** The same on a parsed bank. */
juce::String getBankChildXml (const juce::XmlElement* bank, int n);
} // namespace PresetXml
