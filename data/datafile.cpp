// SPDX-License-Identifier: MIT
#include "data/datafile.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>
#include <vector>
#include <stdexcept>

#include "support/chars.h"
#include "support/errors.h"
#include "support/fileio.h"
#include "support/guard.h"
#include "support/platform.h"
#include "support/layout.h"
#include "support/textcodec.h"

namespace glossmith {

namespace {

std::uint32_t LoadBE32(const char* p)
{
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    return (std::uint32_t{u[0]} << 24) | (std::uint32_t{u[1]} << 16) | (std::uint32_t{u[2]} << 8) | u[3];
}

std::uint16_t LoadBE16(const char* p)
{
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    return static_cast<std::uint16_t>((u[0] << 8) | u[1]);
}

void StoreBE16(char* p, std::uint16_t v)
{
    p[0] = static_cast<char>(v >> 8);
    p[1] = static_cast<char>(v & 0xFF);
}

void StoreBE32(char* p, std::uint32_t v)
{
    p[0] = static_cast<char>(v >> 24);
    p[1] = static_cast<char>((v >> 16) & 0xFF);
    p[2] = static_cast<char>((v >> 8) & 0xFF);
    p[3] = static_cast<char>(v & 0xFF);
}

// The entry at p with ItemID, Length, LengthBlock and Offset in host order.
TFileItem ParseEntry(const char* p)
{
    TFileItem entry;
    std::memcpy(&entry, p, kEntrySize);
    entry.ItemID = static_cast<std::int32_t>(LoadBE32(p + kEntryItemIDOffset));
    entry.Length = LoadBE16(p + kEntryLengthOffset);
    entry.LengthBlock = LoadBE16(p + kEntryLengthBlockOffset);
    entry.Offset = static_cast<std::int32_t>(LoadBE32(p + kEntryOffsetOffset));
    return entry;
}

std::int32_t EntryCount(std::string_view data)
{
    return static_cast<std::int32_t>(LoadBE32(data.data() + kCountOffset));
}

}  // namespace

std::string TooLongForEntry(std::string_view text)
{
    if (text.size() <= kMaxEntryText)
        return std::string();  // a text never has more UTF-16 units than UTF-8 bytes
    return std::to_string(text.size()) + " UTF-8 bytes and " + std::to_string(UTF16Length(text)) +
           " UTF-16 units long; an entry of a data file holds at most " + std::to_string(kMaxEntryText) + " of each";
}

std::size_t ReadZeroTerminatedUTF8(std::string_view data, std::size_t offset, std::string& text)
{
    text.clear();
    if (offset >= data.size())
        return 0;
    const char* start = data.data() + offset;
    const std::size_t left = data.size() - offset;
    const void* zero = std::memchr(start, 0, left);
    const std::size_t count = zero ? static_cast<std::size_t>(static_cast<const char*>(zero) - start) : left;
    AppendDecodedUTF8(text, std::string_view(start, count));
    return count;
}

namespace {

// The end of the entry table the header of data asks for; 0 when data has
// no whole header or a negative count.
std::size_t TableEnd(std::string_view data)
{
    if (data.size() < kHeaderSize)
        return 0;
    const std::int32_t count = EntryCount(data);
    return count < 0 ? 0 : kHeaderSize + kEntrySize * static_cast<std::size_t>(count);
}

}  // namespace

namespace {

constexpr std::size_t kNoOffset = static_cast<std::size_t>(-1);

bool MarkerAt(std::string_view data, std::size_t at)
{
    return at <= data.size() && data.size() - at >= sizeof kBlockMarker &&
           std::memcmp(data.data() + at, kBlockMarker, sizeof kBlockMarker) == 0;
}

std::size_t OffsetAt(std::string_view data, std::size_t entryAt)
{
    const auto offset = static_cast<std::int32_t>(LoadBE32(data.data() + entryAt + kEntryOffsetOffset));
    return offset < 0 ? kNoOffset : static_cast<std::size_t>(offset);
}

// The furthest and the nearest offset at or after from of the n entries at
// tableAt that lie in a file of fileSize bytes; kNoOffset when none does.
void OffsetRange(std::string_view data, std::size_t tableAt, std::size_t n, std::size_t from, std::size_t fileSize,
                 std::size_t& furthest, std::size_t& nearest)
{
    furthest = nearest = kNoOffset;
    for (std::size_t k = 0; k < n; ++k) {
        const std::size_t offset = OffsetAt(data, tableAt + k * kEntrySize);
        if (offset == kNoOffset || offset >= fileSize)
            continue;
        if (furthest == kNoOffset || offset > furthest)
            furthest = offset;
        if (offset >= from && (nearest == kNoOffset || offset < nearest))
            nearest = offset;
    }
}

// Where the string block of a data file lies, as far as data (the start of
// a file of fileSize bytes) tells.
struct TBlock {
    bool valid = false;      // the header and the entry table are whole
    std::size_t count = 0;
    std::size_t tableEnd = 0;
    // Entries between the table the header counts and the block marker that
    // opens the string block (a count lower than the entries).
    std::size_t extra = 0;
    // The end of the texts: past the zero byte of the furthest text (the
    // end of the file for one without), else past the opening marker.
    std::size_t end = 0;
    // When not 0, data must hold this many bytes to tell.
    std::size_t more = 0;
};

// The end of the text at offset (past its zero byte, or the file's end), or
// 0 with more set when data does not reach it yet.
std::size_t TextEnd(std::string_view data, std::size_t offset, std::size_t fileSize, std::size_t& more)
{
    if (offset < data.size()) {
        if (const void* zero = std::memchr(data.data() + offset, 0, data.size() - offset))
            return static_cast<std::size_t>(static_cast<const char*>(zero) - data.data()) + 1;
        if (data.size() >= fileSize)
            return data.size();
    }
    // A text usually ends soon; a long one is read on in growing steps, so
    // that the reads stay few and no more than half as much again is read.
    more = std::max(offset + 1, data.size()) + std::max<std::size_t>(std::size_t{1} << 16, data.size() / 2);
    return 0;
}

TBlock FindBlock(std::string_view data, std::size_t fileSize)
{
    TBlock block;
    if (data.size() < kHeaderSize) {
        block.more = kHeaderSize;  // or what there is of it
        return block;
    }
    const std::int32_t count = EntryCount(data);
    if (count < 0)
        return block;
    block.count = static_cast<std::size_t>(count);
    block.tableEnd = kHeaderSize + kEntrySize * block.count;
    if (block.tableEnd > fileSize)
        return block;  // damaged: the header alone is read
    if (data.size() < block.tableEnd + sizeof kBlockMarker && data.size() < fileSize) {
        block.more = block.tableEnd + sizeof kBlockMarker + 4096;
        return block;
    }
    if (data.size() < block.tableEnd)
        return block;
    block.valid = true;
    std::size_t furthest = 0, nearest = 0;
    OffsetRange(data, kHeaderSize, block.count, block.tableEnd, fileSize, furthest, nearest);
    block.end = MarkerAt(data, block.tableEnd) ? block.tableEnd + sizeof kBlockMarker : block.tableEnd;
    if (furthest != kNoOffset) {
        const std::size_t end = TextEnd(data, furthest, fileSize, block.more);
        if (end == 0)
            return block;
        block.end = std::max(block.end, end);
    }
    // Entries beyond the count: the opening marker not where the header
    // says, but a whole number of entries later, before the first text,
    // and those entries' texts in the file after it.
    if (!MarkerAt(data, block.tableEnd)) {
        const std::size_t limit = std::min(nearest == kNoOffset ? data.size() : nearest, data.size());
        for (std::size_t at = block.tableEnd + kEntrySize; at + sizeof kBlockMarker <= limit; at += kEntrySize) {
            if (!MarkerAt(data, at))
                continue;
            const std::size_t extra = (at - block.tableEnd) / kEntrySize;
            bool plausible = true;
            for (std::size_t k = 0; k < extra && plausible; ++k) {
                const std::size_t offset = OffsetAt(data, block.tableEnd + k * kEntrySize);
                plausible = offset != kNoOffset && offset >= at + sizeof kBlockMarker && offset < fileSize;
            }
            if (!plausible)
                break;
            block.extra = extra;
            std::size_t extraFurthest = 0, unused = 0;
            OffsetRange(data, block.tableEnd, extra, 0, fileSize, extraFurthest, unused);
            block.end = std::max(block.end, at + sizeof kBlockMarker);
            const std::size_t end = TextEnd(data, extraFurthest, fileSize, block.more);
            if (end == 0)
                return block;
            block.end = std::max(block.end, end);
            break;
        }
    }
    return block;
}

// The spans [begin, end) of the texts of n entries at tableAt, as far as
// they lie at or after from.
std::vector<std::pair<std::size_t, std::size_t>> TextSpans(std::string_view data, std::size_t tableAt, std::size_t n,
                                                           std::size_t from, std::size_t fileSize)
{
    std::vector<std::pair<std::size_t, std::size_t>> spans;
    spans.reserve(n);
    for (std::size_t k = 0; k < n; ++k) {
        const std::size_t offset = OffsetAt(data, tableAt + k * kEntrySize);
        if (offset == kNoOffset || offset >= fileSize || offset >= data.size())
            continue;
        const void* zero = std::memchr(data.data() + offset, 0, data.size() - offset);
        const std::size_t end =
            zero ? static_cast<std::size_t>(static_cast<const char*>(zero) - data.data()) + 1 : data.size();
        if (end > from)
            spans.emplace_back(std::max(offset, from), end);
    }
    // A file as the rebuild writes it has its texts in order already.
    if (!std::is_sorted(spans.begin(), spans.end()))
        std::sort(spans.begin(), spans.end());
    return spans;
}

// The bytes spans cover, counted once.
std::size_t Covered(const std::vector<std::pair<std::size_t, std::size_t>>& spans)
{
    std::size_t covered = 0, reached = 0;
    for (const auto& [begin, end] : spans) {
        const std::size_t from = std::max(begin, reached);
        if (end > from)
            covered += end - from;
        reached = std::max(reached, end);
    }
    return covered;
}

}  // namespace

bool TUnkeptBytes::Any() const
{
    return after > 0 || between > 0 || sharedEntries > 0 || extraEntries > 0;
}

namespace {

// See TDataFileReader::Unkept().
TUnkeptBytes UnkeptBytes(std::string_view data, std::size_t fileSize)
{
    if (fileSize == kWholeFile)
        fileSize = data.size();
    TUnkeptBytes unkept;
    const TBlock block = FindBlock(data, fileSize);
    if (!block.valid || block.more != 0)
        return unkept;
    unkept.count = block.count;
    auto spans = TextSpans(data, kHeaderSize, block.count, block.tableEnd, fileSize);
    // Texts the rebuild writes apart: each that begins inside an earlier one.
    std::size_t reached = 0;
    for (const auto& [begin, end] : spans) {
        if (begin < reached)
            ++unkept.sharedEntries;
        reached = std::max(reached, end);
    }
    // The opening marker is written anew, wherever it stood.
    const std::size_t markerAt = block.tableEnd + block.extra * kEntrySize;
    if (MarkerAt(data, markerAt)) {
        const std::pair<std::size_t, std::size_t> marker(markerAt, markerAt + sizeof kBlockMarker);
        spans.insert(std::lower_bound(spans.begin(), spans.end(), marker), marker);
    }
    const std::size_t kept = Covered(spans);
    if (block.extra > 0) {
        unkept.extraEntries = block.extra;
        auto all = TextSpans(data, block.tableEnd, block.extra, block.tableEnd, fileSize);
        all.insert(all.end(), spans.begin(), spans.end());
        all.emplace_back(block.tableEnd, markerAt);
        std::sort(all.begin(), all.end());
        unkept.extraBytes = Covered(all) - kept;
    }
    unkept.between = block.end - block.tableEnd - kept - unkept.extraBytes;
    const std::size_t rest = fileSize - block.end;
    unkept.after = MarkerAt(data, block.end) ? rest - sizeof kBlockMarker : rest;
    return unkept;
}

// The bytes of the data file at path as the reader takes them (see
// TDataFileReader).
std::string ReadDataFileContent(const std::string& path, std::size_t& size, TFileStamp* stamp)
{
    try {
        // Only as far as the texts and the closing marker: what lies behind
        // them (a sparse file's gigabytes) is counted, not read. Most data
        // files are read whole in one go; a larger one as far as its texts
        // lead, in growing steps, and what was read beyond is let go.
        std::size_t wanted = 0;
        std::string data = ReadRegularFile(path, size, [&](std::string_view read, std::size_t fileSize) {
            constexpr std::size_t kFirstRead = std::size_t{1} << 20;
            if (read.empty())
                return wanted = kFirstRead;
            const TBlock block = FindBlock(read, fileSize);
            if (block.more != 0)
                return wanted = block.more;
            // A damaged header or table: the header alone is kept.
            return wanted = block.valid ? block.end + sizeof kBlockMarker : kHeaderSize;
        }, stamp);
        if (data.size() > wanted)
            data.resize(wanted);
        return data;
    } catch (const std::bad_alloc&) {
        throw TFileError(path, 0,
                         "not enough memory to read the data file (" + std::to_string(size) + " bytes); nothing was "
                         "changed");
    }
}

// A data file's bytes whose header and entry table are whole, and the
// texts of its entries.
class TEntryTexts {
public:
    // Checks the header and that the table fits; false after the two
    // failure lines when it does not (the counter of the pass that stopped
    // and the stream position it reached).
    bool Open(TReporter& reporter, std::string_view data, std::size_t fileSize)
    {
        FData = data;
        if (data.size() < kHeaderSize)
            return Damaged(reporter, 0, data.size());
        FCount = EntryCount(data);
        if (FCount < 0)
            return Damaged(reporter, 0, kHeaderSize);
        // The table must fit in the file before anything is made from the
        // count: a damaged header costs no memory and adds no items.
        const std::size_t tableEnd = TableEnd(data);
        if (data.size() < tableEnd) {
            // Only the header was read of a file too short for its table.
            const std::size_t size = fileSize != kWholeFile && fileSize < tableEnd ? fileSize : data.size();
            return Damaged(reporter, static_cast<std::int32_t>((size - kHeaderSize) / kEntrySize), size);
        }
        // Where the texts' part of the file is valid UTF-8 as a whole (the
        // usual case), a text that starts there on a character's first byte
        // is valid too and is taken as it is, without a check of its own.
        FTextsFrom = std::min(tableEnd + sizeof kBlockMarker, data.size());
        FTextsValid = FindInvalidUTF8(data.substr(FTextsFrom)) == std::string_view::npos;
        return true;
    }

    std::int32_t Count() const { return FCount; }
    TFileItem Entry(std::int32_t n) const { return ParseEntry(FData.data() + kHeaderSize + n * kEntrySize); }
    std::int32_t Offset(std::int32_t n) const
    {
        return static_cast<std::int32_t>(LoadBE32(FData.data() + kHeaderSize + n * kEntrySize + kEntryOffsetOffset));
    }

    // The text of the entry with offset (a negative one cannot be
    // positioned: an empty text), in scratch where it needed decoding;
    // position moves past the bytes read.
    std::string_view Text(std::int32_t offset, std::string& scratch, std::size_t& position) const
    {
        if (offset < 0)
            return {};
        position = static_cast<std::size_t>(offset);
        if (FTextsValid && position >= FTextsFrom && position < FData.size() &&
            (static_cast<unsigned char>(FData[position]) & 0xC0) != 0x80) {
            const char* start = FData.data() + position;
            const std::size_t left = FData.size() - position;
            const void* zero = std::memchr(start, 0, left);
            const std::size_t length =
                zero ? static_cast<std::size_t>(static_cast<const char*>(zero) - start) : left;
            position += length;
            return std::string_view(start, length);
        }
        position += ReadZeroTerminatedUTF8(FData, position, scratch);
        return scratch;
    }

    static bool Damaged(TReporter& reporter, std::int32_t n, std::size_t position)
    {
        reporter.Log("  I = " + std::to_string(n));
        reporter.Log("  Data stream position: " + std::to_string(position));
        return false;
    }

private:
    std::string_view FData;
    std::int32_t FCount = 0;
    std::size_t FTextsFrom = 0;
    bool FTextsValid = false;
};

// The raw bytes of entry n's text in data, whose entry table is complete:
// from the entry's offset up to the zero byte (or the end); empty when the
// offset lies outside data.
std::string_view EntryTextBytes(std::string_view data, std::size_t n)
{
    const std::size_t at = kHeaderSize + n * kEntrySize + kEntryOffsetOffset;
    const auto offset = static_cast<std::int32_t>(LoadBE32(data.data() + at));
    if (offset < 0 || static_cast<std::size_t>(offset) >= data.size())
        return {};
    const char* start = data.data() + offset;
    const std::size_t left = data.size() - static_cast<std::size_t>(offset);
    const void* zero = std::memchr(start, 0, left);
    return std::string_view(start, zero ? static_cast<std::size_t>(static_cast<const char*>(zero) - start) : left);
}

// Runs work, a step that holds a data file's bytes, with a failure to get
// memory named as the data file's.
template <typename TWork>
auto NamingMemory(const std::string& fullPath, std::size_t size, TWork&& work)
{
    try {
        return work();
    } catch (const std::bad_alloc&) {
        throw TFileError(fullPath, 0,
                         "not enough memory to work on the data file (" + std::to_string(size) +
                             " bytes); nothing was changed");
    }
}

}  // namespace

TDataFileReader::TDataFileReader(const std::string& path, bool withStamp)
    : FOwned(ReadDataFileContent(path, FSize, withStamp ? &FStamp : nullptr)), FBytes(FOwned)
{
}

TDataFileReader::TDataFileReader(std::string_view bytes, std::size_t fileSize) : FSize(fileSize), FBytes(bytes) {}

TDataFileReader TDataFileReader::FromFile(const std::string& path, bool withStamp)
{
    return TDataFileReader(path, withStamp);
}

TDataFileReader TDataFileReader::FromBytes(std::string_view bytes, std::size_t fileSize)
{
    return TDataFileReader(bytes, fileSize);
}

std::string TDataFileReader::TakeBytes()
{
    std::string bytes = FOwned.data() == FBytes.data() ? std::move(FOwned) : std::string(FBytes);
    FOwned.clear();
    FBytes = {};
    return bytes;
}

TUnkeptBytes TDataFileReader::Unkept() const
{
    return UnkeptBytes(FBytes, FSize);
}

std::string_view TDataFileReader::EntryText(std::size_t n) const
{
    return EntryTextBytes(FBytes, n);
}

bool TDataFileReader::Read(TMyItems& items, TReporter& reporter, const std::string& relativeName) const
{
    const std::string_view data = FBytes;
    const std::size_t fileSize = FSize;
    TGuard reset([&] { reporter.SetPosition(TProgress::Item, 0); });
    // Damage ends the reading with the two failure lines. Anything else (no
    // memory, a reporter's own error) is passed on as what it is.
    TEntryTexts texts;
    if (!texts.Open(reporter, data, fileSize))
        return false;
    const std::int32_t count = texts.Count();
    reporter.SetMax(TProgress::Item, count);

    // First pass: the entry table, in one sweep.
    std::size_t position = kHeaderSize;
    for (std::int32_t n = 0; n < count; ++n) {
        if (data.size() - position < kEntrySize)
            return TEntryTexts::Damaged(reporter, n, data.size());
        TMyItem* item = items.Add(relativeName, n);
        item->SetFileItem(texts.Entry(n));
        position += kEntrySize;
        reporter.Step(TProgress::Item);
    }
    reporter.SetPosition(TProgress::Item, 0);

    // Second pass: every text, through its entry's offset.
    std::string scratch;
    for (std::int32_t n = 0; n < count; ++n) {
        TMyItem* item = items.GetByID(relativeName, n);
        if (item == nullptr)
            return TEntryTexts::Damaged(reporter, n, position);
        item->SetItemValue(std::string(texts.Text(item->FileItem().Offset, scratch, position)));
        reporter.Step(TProgress::Item);
    }
    return true;
}

bool TDataFileReader::Read(TReporter& reporter, const TTextSink& text) const
{
    const std::string_view data = FBytes;
    const std::size_t fileSize = FSize;
    TGuard reset([&] { reporter.SetPosition(TProgress::Item, 0); });
    TEntryTexts texts;
    if (!texts.Open(reporter, data, fileSize))
        return false;
    const std::int32_t count = texts.Count();
    // The progress moves as the reading into items moves it: once over the
    // table, once over the texts.
    reporter.SetMax(TProgress::Item, count);
    for (std::int32_t n = 0; n < count; ++n)
        reporter.Step(TProgress::Item);
    reporter.SetPosition(TProgress::Item, 0);
    std::string scratch;
    std::size_t position = 0;
    for (std::int32_t n = 0; n < count; ++n) {
        text(n, texts.Text(texts.Offset(n), scratch, position));
        reporter.Step(TProgress::Item);
    }
    return true;
}

namespace {

// Logs relativeName and reads the data file at fullPath, handing the reader
// to read (what it returns is returned); true when there is no such file.
// unkept, when given, receives what of it a rebuild would not keep.
template <typename TRead>
bool ReadLogged(TReporter& reporter, const std::string& fullPath, const std::string& relativeName,
                TUnkeptBytes* unkept, TRead&& read)
{
    reporter.Log(relativeName);
    if (!FileExists(fullPath))
        return true;
    const TDataFileReader reader = TDataFileReader::FromFile(fullPath);
    if (unkept != nullptr)
        *unkept = NamingMemory(fullPath, reader.FileSize(), [&] { return reader.Unkept(); });
    return NamingMemory(fullPath, reader.FileSize(), [&] { return read(reader); });
}

}  // namespace

bool ReadDataFile(TMyItems& items, TReporter& reporter, const std::string& fullPath,
                  const std::string& relativeName, TUnkeptBytes* unkept)
{
    return ReadLogged(reporter, fullPath, relativeName, unkept,
                      [&](const TDataFileReader& reader) { return reader.Read(items, reporter, relativeName); });
}

bool ReadDataFile(TReporter& reporter, const std::string& fullPath, const std::string& relativeName,
                  const TTextSink& text, TUnkeptBytes* unkept)
{
    return ReadLogged(reporter, fullPath, relativeName, unkept,
                      [&](const TDataFileReader& reader) { return reader.Read(reporter, text); });
}

namespace {

// True when value is the text the reader gets from these bytes.
bool SameText(const std::string& value, std::string_view bytes)
{
    // An entry that cannot be positioned has no bytes at all (a null view).
    if (value.size() == bytes.size() && (bytes.empty() || std::memcmp(value.data(), bytes.data(), bytes.size()) == 0))
        return true;
    // Only bytes that are not valid UTF-8 read as something else, and then
    // the text holds a replacement character.
    return value.find("\xEF\xBF\xBD") != std::string::npos && FindInvalidUTF8(bytes) != std::string_view::npos &&
           DecodeUTF8(bytes) == value;
}

// The text the reader gets from these bytes.
std::string_view AsRead(std::string_view bytes, std::string& decoded)
{
    if (FindInvalidUTF8(bytes) == std::string_view::npos)
        return bytes;
    decoded = DecodeUTF8(bytes);
    return decoded;
}

// True when value is the text read from these bytes as an XML tool rewrote it.
bool RewrittenText(const std::string& value, std::string_view bytes)
{
    std::string decoded;
    return DiffersOnlyInLayout(value, AsRead(bytes, decoded));
}

}  // namespace

std::string BuildDataFile(std::string_view source, const std::string& path, const std::string& relativeName,
                          TMyItems& items, TReporter& reporter, TBuildNotes* notes, std::size_t fileSize)
{
    TGuard reset([&] { reporter.SetPosition(TProgress::Item, 0); });
    if (source.size() < kHeaderSize)
        throw TDataFileError::ShortHeader(path, source.size());
    const std::int32_t count = EntryCount(source);
    if (count < 0)
        throw TDataFileError::NegativeCount(path, count);
    reporter.SetMax(TProgress::Item, count);

    // The table must be there in full before anything is sized from count,
    // and a damaged table is the data file's fault, whatever the items say.
    const std::size_t tableEnd = kHeaderSize + kEntrySize * static_cast<std::size_t>(count);
    if (source.size() < tableEnd) {
        // Only the header was read of a file too short for the table.
        const std::size_t size = fileSize != kWholeFile && fileSize < tableEnd ? fileSize : source.size();
        throw TDataFileError::ShortEntry(path, static_cast<long long>((size - kHeaderSize) / kEntrySize), size);
    }
    const std::size_t dataStart = tableEnd + sizeof kBlockMarker;

    std::string block;
    std::string out;
    out.reserve(tableEnd + 64);
    out.append(source.substr(0, kHeaderSize));
    std::size_t position = kHeaderSize;
    for (std::int32_t n = 0; n < count; ++n) {
        const TMyItem* item = items.GetByID(relativeName, n);
        if (item == nullptr)
            throw TDataFileError::MissingItem(path, relativeName, n);
        const std::string_view old = EntryTextBytes(source, static_cast<std::size_t>(n));
        const std::string& translation = item->ItemTranslation();
        std::string_view text;
        std::size_t units = 0;
        if (translation.empty()) {
            if (SameText(item->ItemValue(), old)) {
                // Untouched: the old bytes exactly, counted as the reader counts them.
                text = old;
                units = UTF16Length(item->ItemValue());  // the decoding of the old bytes
            } else if (std::string decoded; DiffersOnlyInLayout(item->ItemValue(), AsRead(old, decoded))) {
                // Only the line ends or a formatter's indentation changed:
                // the data file keeps its text.
                text = old;
                units = UTF16Length(decoded.empty() ? old : std::string_view(decoded));
                if (notes)
                    notes->disagreement(TDisagreement::RewrittenByXmlTool, *item);
            } else {
                text = item->ItemValue();
                units = UTF16Length(text);
                if (notes)
                    notes->disagreement(TDisagreement::UntranslatedValueDiffers, *item);
            }
        } else {
            text = translation;
            units = UTF16Length(text);
            if (notes) {
                // Already holding the translation is a second import, not
                // a translation of another text.
                if (!SameText(translation, old) && !SameText(item->ItemValue(), old))
                    notes->disagreement(RewrittenText(item->ItemValue(), old) ? TDisagreement::RewrittenByXmlTool
                                                                              : TDisagreement::TranslatedValueDiffers,
                                        *item);
                if (IsBlankText(translation) && !IsBlankText(item->ItemValue()))
                    notes->disagreement(TDisagreement::BlankTranslation, *item);
            }
        }
        if (notes)
            notes->used[item->Index()] = 1;
        // Length and LengthBlock cannot say more than 16 bits: such a text
        // is refused rather than written with a wrong length.
        if (text.data() != old.data()) {
            const std::string tooLong = TooLongForEntry(text);
            if (!tooLong.empty())
                throw TDataFileError(path, 0,
                                     "entry " + std::to_string(n) + ": the text of item " + relativeName + ":" +
                                         std::to_string(n) + " is " + tooLong + "; nothing was changed");
        }

        char entry[kEntrySize];
        std::memcpy(entry, source.data() + position, kEntrySize);
        position += kEntrySize;
        StoreBE16(entry + kEntryLengthOffset, static_cast<std::uint16_t>(units & 0xFFFF));
        StoreBE16(entry + kEntryLengthBlockOffset, static_cast<std::uint16_t>(text.size() & 0xFFFF));
        StoreBE32(entry + kEntryOffsetOffset, static_cast<std::uint32_t>(dataStart + block.size()));
        out.append(entry, kEntrySize);

        block.append(text);
        block.push_back('\0');
        reporter.Step(TProgress::Item);
    }
    out.reserve(out.size() + 2 * sizeof kBlockMarker + block.size());
    out.append(kBlockMarker, sizeof kBlockMarker);
    out.append(block);
    out.append(kBlockMarker, sizeof kBlockMarker);
    return out;
}

std::string WriteTranFile(const std::string& fullPath, std::string_view content, TFlusher* flusher)
{
    // A data file that is a link: the new version goes beside the file it
    // points to, which it will replace.
    const std::string real = platform::ResolveLinks(fullPath);
    std::string tran;
    try {
        TOutputFile out(real, kTranExtension, real);
        tran = out.Path();
        out.Write(content);
        if (flusher != nullptr)
            out.CommitIn(*flusher);
        else
            out.Commit();
    } catch (...) {
        if (!tran.empty())
            RemoveFile(tran);
        throw;
    }
    return tran;
}

bool RebuildDataFileContent(TMyItems& items, TReporter& reporter, const std::string& fullPath,
                            const std::string& relativeName, TRebuiltDataFile& rebuilt, TBuildNotes* notes)
{
    reporter.Log(relativeName);
    if (!FileExists(fullPath))
        return false;
    TDataFileReader reader = TDataFileReader::FromFile(fullPath, true);
    rebuilt.size = reader.FileSize();
    rebuilt.stamp = reader.Stamp();
    rebuilt.source = reader.TakeBytes();
    rebuilt.content = NamingMemory(fullPath, rebuilt.size, [&] {
        rebuilt.unkept = UnkeptBytes(rebuilt.source, rebuilt.size);
        return BuildDataFile(rebuilt.source, fullPath, relativeName, items, reporter, notes, rebuilt.size);
    });
    return true;
}

bool ReplaceDataFile(TReporter& reporter, const std::string& tranPath, const std::string& fullPath)
{
    try {
        // A rename over a data file can wait for the disk; meanwhile the
        // window paints.
        RunBlocking(reporter, [&] { ReplaceFile(tranPath, platform::ResolveLinks(fullPath)); });
        return true;
    } catch (const TFileError& e) {
        reporter.Log(">> Unable to rename file " + tranPath);
        reporter.Log(std::string("  ") + e.what());  // why, so that the user can put it right
        return false;
    }
}

}  // namespace glossmith
