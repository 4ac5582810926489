// A partset file ("Partset" with "Parameters").
#include "fuzz_support.h"

// Parses raw bytes, round-trips whatever reads as a document and checks the index of its
// parameters.
extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto partset = FuzzSupport::read (data, size);
    if (partset == nullptr)
        return 0;
    FuzzSupport::roundTrip (*partset);
    (void) PresetXml::parseInteger (PresetXml::getAttribute (*partset, "Version"));
    // Other root tags have had their round trip and skip only this check.
    if (PresetXml::hasTagIgnoringCase (*partset, "Partset"))
        if (auto* parameters = PresetXml::findChild (*partset, "Parameters"))
            FuzzSupport::checkIndex (*parameters);
    return 0;
}
