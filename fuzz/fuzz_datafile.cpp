// The data file reader on arbitrary bytes. A file read completely must come
// back with the same texts after export, load and rebuild.
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace glossmith;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    TNullReporter reporter;
    TMyItems read;
    if (!ReadDataFileBytes(read, reporter, bytes, fuzz::kRelativeName))
        return 0;
    fuzz::Require(fuzz::RoundTripTexts(read, bytes) == fuzz::Texts(read), "read, export, load, rebuild, read");
    return 0;
}
