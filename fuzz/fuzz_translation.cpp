// SPDX-License-Identifier: MIT
// The translation file readers on arbitrary bytes; see CheckTranslation for
// the property.
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    glossmith::fuzz::CheckTranslation(std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
