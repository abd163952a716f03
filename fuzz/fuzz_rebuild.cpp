// The rebuild of a data file from arbitrary bytes with the items the reader
// took from them, some translated. A rebuild that succeeds must read back
// completely with the items' texts and keep every byte it does not lay out.
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace glossmith;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    TNullReporter reporter;
    TMyItems items;
    ReadDataFileBytes(items, reporter, bytes, fuzz::kRelativeName);
    fuzz::TranslateSome(items);
    std::string rebuilt;
    try {
        rebuilt = BuildDataFile(bytes, "fuzz.std", fuzz::kRelativeName, items, reporter);
    } catch (const TDataFileError&) {
        return 0;  // damaged source or missing item: refused with a message
    }
    fuzz::CheckRebuilt(bytes, rebuilt, items);
    return 0;
}
