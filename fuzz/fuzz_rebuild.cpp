// SPDX-License-Identifier: MIT
// The rebuild of a data file from arbitrary bytes with the items the reader
// took from them; see CheckRebuild for the property.
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    glossmith::fuzz::CheckRebuild(std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
