#include "core/PreferencesText.h"

#include "core/XmlReader.h"
#include "core/XmlWriter.h"

#include <map>
#include <unordered_map>
#include <utility>
#include <vector>

namespace PreferencesText
{
namespace
{
constexpr const char* kFileTag = "PROPERTIES";
constexpr const char* kValueTag = "VALUE";
constexpr const char* kNameAttribute = "name";
constexpr const char* kValueAttribute = "val";
constexpr const char* kVersionKey = "Version";
} // namespace

Contents read (const void* data, size_t size)
{
    Contents contents;
    if (size == 0)
        return contents;

    auto result = XmlReader::read (static_cast<const char*> (data), size, true);
    if (result.root != nullptr && result.root->hasTagName (kFileTag))
    {
        // Keys ignoring case, found through a hash of their lower-case form: a key met again
        // replaces the value and keeps the first spelling, as StringPairArray::set does, but
        // without its linear search per key (files of tens of thousands of keys are read in
        // a host's loading thread).
        std::unordered_map<juce::String, size_t> positions;
        std::vector<std::pair<juce::String, juce::String>> pairs;
        for (auto* e : result.root->getChildWithTagNameIterator (kValueTag))
        {
            const auto name = e->getStringAttribute (kNameAttribute);
            if (name.isEmpty())
                continue;
            auto* child = e->getFirstChildElement();
            auto value = child != nullptr && ! child->isTextElement() ? XmlWriter::writeOneLine (*child)
                                                                      : e->getStringAttribute (kValueAttribute);
            const auto [at, added] = positions.emplace (name.toLowerCase(), pairs.size());
            if (added)
                pairs.emplace_back (name, std::move (value));
            else
                pairs[at->second].second = std::move (value);
        }
        // No two keys are equal ignoring case now, so the array adds each without a search.
        contents.values.addMap (std::map<juce::String, juce::String> (pairs.begin(), pairs.end()));
        if (! result.complete)
        {
            contents.readable = false;
            contents.problem = result.error;
        }
    }
    else
    {
        contents.readable = false;
        contents.problem = result.root != nullptr ? juce::String ("it is not a preferences file") : result.error;
    }
    return contents;
}

juce::String write (const juce::StringPairArray& values)
{
    juce::MemoryOutputStream out;
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<" << kFileTag << ">\n";
    const auto& keys = values.getAllKeys();
    const auto& texts = values.getAllValues();
    // The version first: a file cut short by a crash or a full disk still tells which
    // version wrote what it holds.
    const int version = keys.indexOf (kVersionKey, true);
    for (int n = 0; n < keys.size(); ++n)
    {
        const int i = version < 0 ? n : (n == 0 ? version : (n <= version ? n - 1 : n));
        out << "  <" << kValueTag << ' ' << kNameAttribute << "=\"";
        XmlWriter::appendEscaped (out, keys[i]);
        out << '"';
        // A value that is an XML document (the audio set-up) is kept as a child element.
        std::unique_ptr<juce::XmlElement> element;
        if (texts[i].trimStart().startsWithChar ('<'))
            element = XmlReader::parse (texts[i]);
        if (element != nullptr && XmlWriter::writeOneLine (*element) == texts[i])
            out << '>' << XmlWriter::writeOneLine (*element) << "</" << kValueTag << ">\n";
        else
        {
            out << ' ' << kValueAttribute << "=\"";
            XmlWriter::appendEscaped (out, texts[i]);
            out << "\"/>\n";
        }
    }
    out << "</" << kFileTag << ">\n";
    return out.toUTF8();
}
} // namespace PreferencesText
