#pragma once
// The factory programs and partsets as a readable text source, and the XML built from it.
//
// Source text: blocks that start with a header line "<kind> <number>: <name>", where kind is
// "program" (programs.txt) or "grain", "tracking" or "voice" (partsets.txt). Numbers count
// from 1 in each kind and follow the block order. A program block has the fields
// "author:", "tags:" and "notes:"; every block then lists the values that differ from the
// defaults as "<name> = <value>", in display units:
//   - numbers with the parameter's own units ("375 ms", "-6 dB", "35 %", "0.5 Hz");
//     tunings may also be given in "cents";
//   - item texts for enumerations ("Echo Shift", "LP", "LFO 2", "1/8.", "On");
//   - "SyncTime" in beats ("0.75 beats") or as a note length ("1/8.", "1/4t");
//   - "Pan" as "L 40%", "C" or "R 25%"; "DiatonicTune" as "+Fifth", "Unis+12" or a number;
//   - "DryVolume" as "Off" or in dB.
// Program blocks name parameters by their own names; partset blocks by the partset kind's
// names ("Size", "Speed", "LinearTranspose"). Lines whose first non-blank character is '#'
// are comments.

#include <juce_core/juce_core.h>

#include <map>
#include <vector>

namespace FactorySource
{
/** The categories a program's tags choose from. */
const juce::StringArray& categories();

struct Entry
{
    juce::String kind; // "program", "grain", "tracking" or "voice"
    int number = 0;
    juce::String name, author, notes;
    juce::StringArray tags;
    /** Parameter index -> normalised value, for the values the source sets. */
    std::map<int, float> values;
    int line = 0;
};

struct Parsed
{
    std::vector<Entry> entries;
    juce::StringArray errors;
    bool ok() const { return errors.isEmpty(); }
    /** The entries of one kind, in order. */
    std::vector<const Entry*> ofKind (const juce::String& kind) const;
};

/** Parses and checks a source text (programs or partsets). */
Parsed parse (const juce::String& text);

/** The factory bank ("Bank", resource "default.xml"): one "Program" per program block, with every
    parameter (defaults where the source sets none). */
juce::String buildBankXml (const Parsed& programs);

/** The factory partsets of one kind ("grain", "tracking" or "voice") as a "Partsets" text. */
juce::String buildPartsetsXml (const Parsed& partsets, const juce::String& kind);

/** The README section: the factory programs listed under each category, as the preset
    browser's categories find them (the word in the name, tags or author). */
juce::String buildReadmeSection (const Parsed& programs);

/** Markers around the README section. */
constexpr const char* kReadmeBegin = "<!-- factory-programs:begin -->";
constexpr const char* kReadmeEnd = "<!-- factory-programs:end -->";

/** The README text with the section between the markers replaced; empty when a marker is missing. */
juce::String replaceReadmeSection (const juce::String& readme, const juce::String& section);

/** The four output files, by file name: "default.xml", "grain.xml", "voice.xml", "tracking.xml". */
std::map<juce::String, juce::String> buildResources (const Parsed& programs, const Parsed& partsets);
} // namespace FactorySource
