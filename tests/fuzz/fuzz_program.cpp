// A program file or a program text ("Program" with "Parameters" and the program-change list).
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto program = FuzzSupport::read (data, size);
    if (program == nullptr)
        return 0;
    FuzzSupport::roundTrip (*program);
    (void) PresetXml::isOwnApplicationName (PresetXml::getAttribute (*program, "Application"));
    (void) PresetXml::parseInteger (PresetXml::getAttribute (*program, "Version"));
    if (auto* parameters = PresetXml::findChild (*program, "Parameters"))
        FuzzSupport::checkIndex (*parameters);
    if (auto* list = PresetXml::findChild (*program, "MIDIProgramChangeList"))
        FuzzSupport::roundTrip (*list);
    return 0;
}
