// The preferences file: what is read (all of it, or what comes before a fault) is written
// again and read back complete and unchanged.
#include "fuzz_support.h"

#include "core/PreferencesText.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto contents = PreferencesText::read (data, size);
    const auto text = PreferencesText::write (contents.values);
    const auto again = PreferencesText::read (text.toRawUTF8(), text.getNumBytesAsUTF8());
    FuzzSupport::check (again.readable, "the written preferences do not read back");
    FuzzSupport::check (again.values == contents.values, "the preferences changed on their way through the writer");
    return 0;
}
