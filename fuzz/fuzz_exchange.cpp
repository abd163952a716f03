// The exchange file loader on arbitrary bytes. What it loads must survive a
// save and a second load unchanged.
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace glossmith;
    static const std::string input = fuzz::ScratchPath("input.xml"), again = fuzz::ScratchPath("again.xml");
    fuzz::WriteScratch(input, std::string_view(reinterpret_cast<const char*>(data), size));
    TNullReporter reporter;
    TMyItems loaded;
    try {
        LoadItemsFromXML(loaded, reporter, input);
    } catch (const TError&) {
        return 0;  // refused with a message: fine
    }
    SaveItemsToXML(loaded, reporter, again);
    TMyItems reloaded;
    LoadItemsFromXML(reloaded, reporter, again);
    fuzz::Require(fuzz::SameItems(loaded, reloaded), "load, save, load gives the same items");
    return 0;
}
