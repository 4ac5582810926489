// A host state chunk as effSetChunk hands it over: magic, length, text; a "Program" or a
// "Bank" whose "CurrentProgram" names the child to load.
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto root = PresetXml::readStateChunk (data, size);
    if (root == nullptr)
        return 0;
    FuzzSupport::roundTrip (*root);
    if (root->getTagName() == "Bank")
    {
        const int current = PresetXml::parseInteger (PresetXml::getAttribute (*root, "CurrentProgram"));
        auto* child = current >= 0 ? root->getChildElement (current) : nullptr;
        // Text between a bank's programs counts as a child, as it always has: a current
        // program that names it is no document, and the loader must refuse it.
        if (child != nullptr && child->isTextElement())
            FuzzSupport::check (PresetXml::parse (PresetXml::toOneLine (*child)) == nullptr,
                                "text in a bank was read as a program");
        else if (child != nullptr)
        {
            const auto text = FuzzSupport::roundTrip (*child);
            if (auto program = PresetXml::parse (text))
                if (auto* parameters = PresetXml::findChild (*program, "Parameters"))
                    FuzzSupport::checkIndex (*parameters);
        }
    }
    else if (auto* parameters = PresetXml::findChild (*root, "Parameters"))
        FuzzSupport::checkIndex (*parameters);
    return 0;
}
