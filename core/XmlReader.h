#pragma once
// The one XML reader of the plug-in: host chunks, programs, banks, partsets, program-change
// lists and the preferences file all come through here. Built for hostile input:
// - no document type declarations (refused, never expanded) and only the five predefined
//   entities and numeric character references;
// - comments, processing instructions and CDATA anywhere, each skipped in one forward pass;
// - one pass over the bytes with no recursion and no stepping back, so time is linear in
//   the input's size;
// - caps on size, nesting depth, element and attribute counts and distinct names, so memory
//   stays proportional to the input and a tree is cheap to walk and to free.
// The tree is JUCE's XmlElement, which the rest of the core works on; it is built without
// JUCE's reader. Children are attached in constant time each; JUCE's element walks its
// attribute list on every addition, so that quadratic part has a budget of its own.

#include <juce_core/juce_core.h>

#include <cstddef>
#include <memory>

namespace XmlReader
{
/** Caps that every document must respect; real files stay far below them. */
struct Limits
{
    size_t maxBytes = 16 * 1024 * 1024;
    int maxDepth = 64;
    int maxElements = 65536;
    /** Per element: a program's "Parameters" holds under 200. */
    int maxAttributesPerElement = 1024;
    int maxAttributes = 131072;
    /** The sum over elements of (attributes of the element)^2 / 2: a bank of 128 programs of
        170 parameters needs 1.9 million. */
    int64_t maxAttributeWork = 8 * 1024 * 1024;
    /** Distinct tag and attribute names in one document. */
    int maxNames = 4096;
};

struct Result
{
    /** The document element; null when nothing could be read. */
    std::unique_ptr<juce::XmlElement> root;
    /** True when the whole input was a well-formed document within the limits. */
    bool complete = false;
    /** Why reading stopped, for messages and tests; empty when complete. */
    juce::String error;
};

/** Reads a document from UTF-8 bytes (a byte-order mark is skipped). With salvage false, any
    fault gives no root. With salvage true, the elements read before the fault are kept (open
    elements closed where the input failed, a half-read start tag dropped); complete then says
    whether anything was lost. */
Result read (const char* data, size_t size, bool salvage = false, const Limits& limits = {});

/** The document element of a complete, well-formed text; null otherwise. */
std::unique_ptr<juce::XmlElement> parse (const juce::String& text);
} // namespace XmlReader
