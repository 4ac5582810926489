#include "core/PreferencesText.h"

#include "core/XmlReader.h"
#include "core/XmlWriter.h"

namespace PreferencesText
{
namespace
{
constexpr const char* kFileTag = "PROPERTIES";
constexpr const char* kValueTag = "VALUE";
constexpr const char* kNameAttribute = "name";
constexpr const char* kValueAttribute = "val";
} // namespace

Contents read (const void* data, size_t size)
{
    Contents contents;
    if (size == 0)
        return contents;

    auto result = XmlReader::read (static_cast<const char*> (data), size, true);
    if (result.root != nullptr && result.root->hasTagName (kFileTag))
    {
        for (auto* e : result.root->getChildWithTagNameIterator (kValueTag))
        {
            const auto name = e->getStringAttribute (kNameAttribute);
            if (name.isEmpty())
                continue;
            auto* child = e->getFirstChildElement();
            contents.values.set (name, child != nullptr && ! child->isTextElement() ? XmlWriter::writeOneLine (*child)
                                                                                    : e->getStringAttribute (kValueAttribute));
        }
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
    for (int i = 0; i < keys.size(); ++i)
    {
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
