// SPDX-License-Identifier: MIT
// The data file reader on arbitrary bytes; see CheckDataFile for the property.
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    glossmith::fuzz::CheckDataFile(std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
