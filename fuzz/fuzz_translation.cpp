// The translation file readers on arbitrary bytes. PO and CSV: the file read
// a few bytes at a time gives exactly what the whole text gives (the same
// units in the same order, or the same error). XLIFF: the reader of the
// writer's own form, with its hand-over to the document reader, gives what
// the document reader alone gives, from the text and from the file. The
// first byte picks the reader and the block size.
#include "formats/csv.h"
#include "formats/po.h"
#include "formats/xliff.h"
#include "fuzz/fuzz_support.h"

namespace {

using namespace glossmith;

struct TOutcome {
    std::string units;  // every unit handed on, in order
    std::string error;  // "" when the reading ended well
    bool operator==(const TOutcome&) const = default;
};

TOutcome Outcome(const std::function<void(const TUnitSink&)>& read)
{
    TOutcome out;
    try {
        read([&out](TUnit& u) {
            out.units += ItemIdentity(u.fileName, u.id) + '\0' + u.value + '\0' + u.translation + '\0' +
                         std::to_string(u.fuzzy) + ' ' + std::to_string(u.line) + '\n';
        });
    } catch (const TError& e) {
        out.error = std::string("error: ") + e.what();
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const bool po = (data[0] & 1) != 0;
    const std::size_t blockSize = 1 + (data[0] >> 2);
    const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
    static const std::string path = fuzz::ScratchPath("translation.txt");
    fuzz::WriteScratch(path, text);
    if ((data[0] & 2) != 0) {
        // The document reader parses the whole file before its first unit;
        // the plain one may have handed on units before it hands over and
        // the document reader fails. So: the same units, or the same error.
        const TOutcome document =
            Outcome([&](const TUnitSink& sink) { xliff_detail::ReadXLIFFDocument(text, path, sink); });
        for (const TOutcome& other : {Outcome([&](const TUnitSink& sink) { ReadXLIFF(text, path, sink); }),
                                      Outcome([&](const TUnitSink& sink) { ReadXLIFFFile(path, sink); })})
            fuzz::Require(document.error.empty() ? other == document : other.error == document.error,
                          "the XLIFF readers of text and file give what the document reader gives");
        return 0;
    }
    const TOutcome whole = Outcome([&](const TUnitSink& sink) {
        po ? ReadPO(text, path, sink) : ReadCSV(text, path, sink);
    });
    const TOutcome blocks = Outcome([&](const TUnitSink& sink) {
        po ? ReadPOFile(path, sink, blockSize) : ReadCSVFile(path, sink, blockSize);
    });
    fuzz::Require(whole == blocks, "read in blocks, a file gives what its whole text gives");
    return 0;
}
