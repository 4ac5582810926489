// A MIDI program-change list: "Links" with up to 128 "Link" {"Name", "Url"}.
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto list = FuzzSupport::read (data, size);
    if (list == nullptr)
        return 0;
    FuzzSupport::roundTrip (*list);
    ProgramChangeLink links[kNumProgramChangeSlots];
    (void) PresetXml::readProgramChangeLinks (*list, links);
    // What was read is written again as a list and read back.
    FuzzSupport::roundTrip (*PresetXml::writeProgramChangeList (links));
    return 0;
}
