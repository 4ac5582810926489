// A bank file ("Bank" of programs) and the factory partsets ("Partsets"): every child as the
// preset store takes it out, read again as a program.
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto bank = FuzzSupport::read (data, size);
    if (bank == nullptr)
        return 0;
    FuzzSupport::roundTrip (*bank);
    const int children = bank->getNumChildElements();
    for (int n = 0; n <= children + 1; ++n)
    {
        const auto text = PresetXml::getBankChildXml (bank.get(), n);
        if (text.isEmpty())
            continue;
        auto program = PresetXml::parse (text);
        FuzzSupport::check (program != nullptr || bank->getChildElement (n - 1)->isTextElement(),
                            "a bank child did not read back");
        if (program != nullptr)
            if (auto* parameters = PresetXml::findChild (*program, "Parameters"))
                FuzzSupport::checkIndex (*parameters);
    }
    return 0;
}
