// SPDX-License-Identifier: MIT
// The exchange file loader on arbitrary bytes; see CheckExchange for the property.
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    glossmith::fuzz::CheckExchange(std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
