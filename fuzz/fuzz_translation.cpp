// The PO and CSV readers on arbitrary bytes: the file read a few bytes at a
// time gives exactly what the whole text gives (the same units in the same
// order, or the same error). The first byte picks the reader and the block
// size.
#include "formats/csv.h"
#include "formats/po.h"
#include "fuzz/fuzz_support.h"

namespace {

using namespace glossmith;

std::string Outcome(const std::function<void(const TUnitSink&)>& read)
{
    std::string out;
    try {
        read([&out](TUnit& u) {
            out += ItemIdentity(u.fileName, u.id) + '\0' + u.value + '\0' + u.translation + '\0' +
                   std::to_string(u.fuzzy) + ' ' + std::to_string(u.line) + '\n';
        });
    } catch (const TError& e) {
        out += std::string("error: ") + e.what();
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const bool po = (data[0] & 1) != 0;
    const std::size_t blockSize = 1 + (data[0] >> 1);
    const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
    static const std::string path = fuzz::ScratchPath("translation.txt");
    fuzz::WriteScratch(path, text);
    const std::string whole = Outcome([&](const TUnitSink& sink) {
        po ? ReadPO(text, path, sink) : ReadCSV(text, path, sink);
    });
    const std::string blocks = Outcome([&](const TUnitSink& sink) {
        po ? ReadPOFile(path, sink, blockSize) : ReadCSVFile(path, sink, blockSize);
    });
    fuzz::Require(whole == blocks, "read in blocks, a file gives what its whole text gives");
    return 0;
}
