// A MIDI program-change list: "Links" with up to 128 "Link" {"Name", "Url"}.
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto list = FuzzSupport::read (data, size);
    if (list == nullptr)
        return 0;
    FuzzSupport::roundTrip (*list);
    (void) PresetXml::isOwnApplicationName (PresetXml::getAttribute (*list, "Application"));
    ProgramChangeLink links[kNumProgramChangeSlots];
    if (auto* linksElement = PresetXml::findChild (*list, "Links"))
    {
        int i = 0;
        for (auto* child : linksElement->getChildIterator())
        {
            if (i >= kNumProgramChangeSlots)
                break;
            if (child->isTextElement())
                continue;
            links[i].name = PresetXml::getAttribute (*child, "Name");
            links[i].url = PresetXml::getAttribute (*child, "Url");
            ++i;
        }
    }
    // What was read is written again as a list and read back.
    FuzzSupport::roundTrip (*PresetXml::writeProgramChangeList (links));
    return 0;
}
