#include "data/datafile.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "support/errors.h"
#include "support/fileio.h"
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
    entry.ItemID = static_cast<std::int32_t>(LoadBE32(p + 0));
    entry.Length = LoadBE16(p + 4);
    entry.LengthBlock = LoadBE16(p + 12);
    entry.Offset = static_cast<std::int32_t>(LoadBE32(p + 20));
    return entry;
}

// Thrown inside the reader's trap; carries nothing, the trap logs the place.
struct TReadFailure {};

}  // namespace

std::uint16_t SwapWord(std::uint16_t value)
{
    return static_cast<std::uint16_t>((value >> 8) | (value << 8));
}

std::uint32_t SwapLong(std::uint32_t value)
{
    return (value >> 24) | ((value >> 8) & 0xFF00u) | ((value << 8) & 0xFF0000u) | (value << 24);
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

bool ReadDataFile(TMyItems& items, TReporter& reporter, const std::string& fullPath,
                  const std::string& relativeName)
{
    reporter.Log(relativeName);
    if (!FileExists(fullPath))
        return true;
    return ReadDataFileBytes(items, reporter, ReadWholeFile(fullPath), relativeName);
}

bool ReadDataFileBytes(TMyItems& items, TReporter& reporter, std::string_view data,
                       const std::string& relativeName)
{
    // The stream position and pass counter the failure lines report.
    std::size_t position = 0;
    long long n = 0;
    bool complete = true;
    try {
        if (data.size() < kHeaderSize) {
            position = data.size();
            throw TReadFailure{};
        }
        const auto count = static_cast<std::int32_t>(LoadBE32(data.data() + 6));
        position = kHeaderSize;
        reporter.SetMax(TProgress::Item, count);

        // First pass: the entry table, in one sweep. Nothing is reserved from
        // the count: a damaged header must not cost memory.
        for (n = 0; n < count; ++n) {
            if (data.size() - position < kEntrySize) {
                position = data.size();
                throw TReadFailure{};
            }
            TMyItem* item = items.Add(relativeName, static_cast<std::int32_t>(n));
            item->SetFileItem(ParseEntry(data.data() + position));
            position += kEntrySize;
            reporter.Step(TProgress::Item);
        }
        reporter.SetPosition(TProgress::Item, 0);

        // Second pass: every text, through its entry's offset.
        std::string text;
        for (n = 0; n < count; ++n) {
            TMyItem* item = items.GetByID(relativeName, static_cast<std::int32_t>(n));
            if (item == nullptr)
                throw TReadFailure{};
            const std::int32_t offset = item->FileItem().Offset;
            if (offset >= 0) {
                position = static_cast<std::size_t>(offset);
                position += ReadZeroTerminatedUTF8(data, position, text);
                item->SetItemValue(text);
            } else {
                item->SetItemValue(std::string());  // cannot be positioned there: empty text
            }
            reporter.Step(TProgress::Item);
        }
    } catch (const TReadFailure&) {
        complete = false;
    } catch (const std::exception&) {
        complete = false;
    }
    if (!complete) {
        reporter.Log("  I = " + std::to_string(n));
        reporter.Log("  Data stream position: " + std::to_string(position));
    }
    reporter.SetPosition(TProgress::Item, 0);
    return complete;
}

std::string BuildDataFile(std::string_view source, const std::string& path, const std::string& relativeName,
                          TMyItems& items, TReporter& reporter)
{
    TGuard reset([&] { reporter.SetPosition(TProgress::Item, 0); });
    if (source.size() < kHeaderSize)
        throw TDataFileError::ShortHeader(path, source.size());
    const auto count = static_cast<std::int32_t>(LoadBE32(source.data() + 6));
    if (count < 0)
        throw TDataFileError::NegativeCount(path, count);
    reporter.SetMax(TProgress::Item, count);

    // The table must be there in full before anything is sized from count.
    const std::size_t tableEnd = kHeaderSize + kEntrySize * static_cast<std::size_t>(count);
    const std::size_t dataStart = tableEnd + sizeof kBlockMarker;

    std::string block;
    std::string out;
    out.reserve(std::min(source.size(), tableEnd) + 64);
    out.append(source.substr(0, kHeaderSize));
    std::size_t position = kHeaderSize;
    for (std::int32_t n = 0; n < count; ++n) {
        const TMyItem* item = items.GetByID(relativeName, n);
        if (item == nullptr)
            throw TDataFileError::MissingItem(path, relativeName, n);
        if (source.size() - position < kEntrySize)
            throw TDataFileError::ShortEntry(path, n, source.size());
        const std::string& text = item->ItemTranslation().empty() ? item->ItemValue() : item->ItemTranslation();

        char entry[kEntrySize];
        std::memcpy(entry, source.data() + position, kEntrySize);
        position += kEntrySize;
        StoreBE16(entry + 4, static_cast<std::uint16_t>(UTF16Length(text) & 0xFFFF));
        StoreBE16(entry + 12, static_cast<std::uint16_t>(text.size() & 0xFFFF));
        StoreBE32(entry + 20, static_cast<std::uint32_t>(dataStart + block.size()));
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

std::string TranPath(const std::string& fullPath)
{
    std::filesystem::path p = ToPath(fullPath);
    p.replace_extension(kTranExtension);
    return FromPath(p);
}

std::string RebuildDataFile(TMyItems& items, TReporter& reporter, const std::string& fullPath,
                            const std::string& relativeName)
{
    reporter.Log(relativeName);
    if (!FileExists(fullPath))
        return std::string();
    const std::string source = ReadWholeFile(fullPath);
    const std::string content = BuildDataFile(source, fullPath, relativeName, items, reporter);

    const std::string tran = TranPath(fullPath);
    try {
        TOutputFile out(tran, fullPath);
        out.Write(content);
        out.Commit();
    } catch (...) {
        RemoveFile(tran);
        throw;
    }
    return tran;
}

bool ReplaceDataFile(TReporter& reporter, const std::string& tranPath, const std::string& fullPath)
{
    try {
        ReplaceFile(tranPath, fullPath);
        return true;
    } catch (const TFileError& e) {
        reporter.Log(">> Unable to rename file " + tranPath);
        reporter.Log(std::string("  ") + e.what());  // why, so that the user can put it right
        return false;
    }
}

}  // namespace glossmith
