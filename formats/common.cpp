// SPDX-License-Identifier: MIT
#include "formats/common.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>

#include "support/fileio.h"
#include "support/platform.h"
#include "support/textcodec.h"

namespace glossmith {

std::string ItemIdentity(std::string_view fileName, std::int32_t id)
{
    std::string text;
    AssignItemIdentity(text, fileName, id);
    return text;
}

void AssignItemIdentity(std::string& out, std::string_view fileName, std::int32_t id)
{
    out.assign(fileName).push_back(':');
    out.append(std::to_string(id));
}

bool ParseItemIdentity(std::string_view text, std::string& fileName, std::int32_t& id)
{
    // The last colon parts name and number, so a name may hold colons itself: "a:b:-7" gives "a:b"
    // and -7. Both outputs are set only once everything has passed.
    const std::size_t colon = text.rfind(':');
    if (colon == std::string_view::npos)
        return false;
    std::string_view digits = text.substr(colon + 1);
    bool negative = false;
    if (!digits.empty() && digits.front() == '-') {
        negative = true;
        digits.remove_prefix(1);
    }
    // Ten digits are enough for a 32-bit number and cannot overflow the 64-bit sum; the range test
    // below then refuses 2147483648 but takes -2147483648.
    if (digits.empty() || digits.size() > 10)
        return false;
    std::int64_t value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + (c - '0');
    }
    if (negative)
        value = -value;
    if (value < INT32_MIN || value > INT32_MAX)
        return false;
    fileName.assign(text.substr(0, colon));
    id = static_cast<std::int32_t>(value);
    return true;
}

namespace {

constexpr const char* kSaveAsUTF8 = "save it as UTF-8 (in a spreadsheet: Save As, Text CSV, character set "
                                    "Unicode (UTF-8))";

// The line of a UTF-16 fault: after the line breaks decoded before it.
[[noreturn]] void FailUTF16(const std::string& path, std::size_t breaks, bool atEnd)
{
    throw TTranslationFileError::At(path, breaks + 1,
                                    atEnd ? "the file ends inside a UTF-16 character; it may have been cut short"
                                          : std::string("not valid UTF-16 (a surrogate without its pair): ") +
                                                kSaveAsUTF8);
}

}  // namespace

TTextEncoding CheckTextEncoding(std::string_view head, const std::string& path, std::size_t& markSize)
{
    const TTextEncoding encoding = SniffTextEncoding(head, markSize);
    if (encoding == TTextEncoding::UTF16WithoutMark)
        throw TTranslationFileError::At(path, 0, std::string("this file is UTF-16 without a byte-order mark: ") +
                                                     kSaveAsUTF8 + ", or as UTF-16 with one (\"Unicode Text\")");
    if (encoding == TTextEncoding::UTF32)
        throw TTranslationFileError::At(path, 0, std::string("this file is UTF-32: ") + kSaveAsUTF8);
    return encoding;
}

bool DecodeUTF16File(std::string& data, const std::string& path)
{
    std::size_t mark = 0;
    const TTextEncoding encoding = CheckTextEncoding(std::string_view(data).substr(0, 4), path, mark);
    if (encoding != TTextEncoding::UTF16LE && encoding != TTextEncoding::UTF16BE)
        return false;
    std::string text;
    text.reserve(data.size() / 2);
    bool bad = false;
    const std::string_view units = std::string_view(data).substr(mark);
    const std::size_t used = AppendUTF16AsUTF8(units, encoding == TTextEncoding::UTF16BE, true, text, bad);
    // Where the decoding stopped tells the fault: a lone byte at the end is a
    // cut, anything earlier a surrogate without its pair (as the file read in
    // blocks finds it).
    if (bad)
        FailUTF16(path, static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')),
                  units.size() - used < 2);
    data.swap(text);
    return true;
}

// Text that is not UTF-16 is viewed in place, so data must outlive this object; it is also kept
// from its first byte, with any UTF-8 mark still in front.
TTextBlocks::TTextBlocks(std::string_view data, const std::string& path) : FText(data), FAtEnd(true), FPath(path)
{
    std::size_t mark = 0;
    const TTextEncoding encoding = CheckTextEncoding(data.substr(0, 4), path, mark);
    if (encoding == TTextEncoding::UTF16LE || encoding == TTextEncoding::UTF16BE) {
        const std::string_view units = data.substr(mark);
        FDecoded.reserve(units.size() / 2);
        bool bad = false;
        const std::size_t used = AppendUTF16AsUTF8(units, encoding == TTextEncoding::UTF16BE, true, FDecoded, bad);
        if (bad)
            NoteFault(static_cast<std::size_t>(std::count(FDecoded.begin(), FDecoded.end(), '\n')),
                      units.size() - used);
        FText = FDecoded;
        // After a fault this is not the end: the text before it can be read, and More() then
        // throws.
        FAtEnd = !FFault;
    }
}

void TTextBlocks::NoteFault(std::size_t breaks, std::size_t bytesLeft)
{
    // A lone byte at the end is a cut, anything earlier a surrogate without
    // its pair.
    FFault = true;
    FFaultBreaks = breaks;
    FFaultAtEnd = bytesLeft < 2;
}

TTextBlocks::TTextBlocks(const std::string& path, std::size_t blockSize)
    : FFile(std::make_unique<TInputFile>(path)), FBuffer(std::max<std::size_t>(blockSize, 4)), FPath(path)
{
    // The first bytes tell the encoding.
    std::size_t head = 0;
    // A read may give fewer bytes than asked and only 0 means the end, so a shorter file is
    // checked by the bytes it has.
    while (head < 4) {
        const std::size_t got = FFile->Read(FBuffer.data() + head, 4 - head);
        if (got == 0)
            break;
        head += got;
    }
    std::size_t mark = 0;
    const TTextEncoding encoding = CheckTextEncoding(std::string_view(FBuffer.data(), head), path, mark);
    if (encoding == TTextEncoding::UTF16LE || encoding == TTextEncoding::UTF16BE) {
        FWide = encoding == TTextEncoding::UTF16LE ? 1 : 2;
        // The bytes after the mark are still UTF-16 and go to the raw store, since the buffer
        // takes decoded text only. Of four bytes with a two-byte mark, two move.
        FRaw.assign(FBuffer.data() + mark, head - mark);
        head = 0;
    }
    FText = std::string_view(FBuffer.data(), head);
}

std::size_t TTextBlocks::ReadDecoded(char* to, std::size_t room)
{
    // One read may complete no character, so this goes on until there is text, the end or a fault.
    // The fault is looked at only when the decoded text is used up.
    while (FDecodedAt == FDecoded.size()) {
        if (FFault)
            FailUTF16(FPath, FFaultBreaks, FFaultAtEnd);
        if (FRawAtEnd)
            break;
        const std::size_t held = FRaw.size();
        FRaw.resize(held + std::max<std::size_t>(room, 4096));
        const std::size_t got = FFile->Read(FRaw.data() + held, FRaw.size() - held);
        FRaw.resize(held + got);
        FRawAtEnd = got == 0;
        FDecoded.clear();
        FDecodedAt = 0;
        bool bad = false;
        const std::size_t used = AppendUTF16AsUTF8(FRaw, FWide == 2, FRawAtEnd, FDecoded, bad);
        // Bytes not decoded yet, such as half a character, stay in front of the next read.
        FRaw.erase(0, used);
        const std::size_t breaks = static_cast<std::size_t>(std::count(FDecoded.begin(), FDecoded.end(), '\n'));
        if (bad)
            NoteFault(FLines + breaks, FRaw.size());
        FLines += breaks;
    }
    const std::size_t n = std::min(room, FDecoded.size() - FDecodedAt);
    std::memcpy(to, FDecoded.data() + FDecodedAt, n);
    FDecodedAt += n;
    return n;
}

void TTextBlocks::More()
{
    if (FAtEnd)
        return;
    if (!FFile)  // all in memory: only a fault in its UTF-16 is left
        FailUTF16(FPath, FFaultBreaks, FFaultAtEnd);
    // What is left of the text is kept, but it may move to the front or into a larger buffer, so
    // views taken before this call may no longer hold.
    const std::size_t held = FText.size();
    // A full buffer is doubled, so there is room to read into and a result of 0 below can only
    // mean the end.
    if (held == FBuffer.size()) {
        std::vector<char> larger(FBuffer.size() * 2);
        std::memcpy(larger.data(), FText.data(), held);
        FBuffer.swap(larger);
    } else if (held > 0 && FText.data() != FBuffer.data()) {
        std::memmove(FBuffer.data(), FText.data(), held);
    }
    const std::size_t got = FWide != 0 ? ReadDecoded(FBuffer.data() + held, FBuffer.size() - held)
                                       : FFile->Read(FBuffer.data() + held, FBuffer.size() - held);
    FAtEnd = got == 0;
    FText = std::string_view(FBuffer.data(), held + got);
}

TTextFault FindTextFault(std::string_view text)
{
    // One pass for the usual text, ASCII without zero bytes; the UTF-8 check
    // only where there are other bytes.
    constexpr std::uint64_t kOnes = 0x0101010101010101ull, kHighs = 0x8080808080808080ull;
    std::uint64_t high = 0, zero = 0;  // a zero byte leaves its top bit in (word - 1) & ~word
    std::size_t i = 0;
    // A zero byte gives 0xFF & 0xFF, top bit set; 'A' (0x41) gives 0x40 & 0xBE = 0. A borrow can
    // mark the byte above a zero falsely, which does no harm, as the word has a real zero then.
    for (; i + 8 <= text.size(); i += 8) {
        std::uint64_t word;
        std::memcpy(&word, text.data() + i, sizeof word);
        high |= word;
        zero |= (word - kOnes) & ~word;
    }
    for (; i < text.size(); ++i) {
        high |= static_cast<unsigned char>(text[i]);
        zero |= text[i] == '\0' ? kHighs : 0;
    }
    // Bad UTF-8 is reported before a zero byte when the text has both.
    if ((high & kHighs) != 0 && FindInvalidUTF8(text) != std::string_view::npos)
        return TTextFault::NotUTF8;
    return (zero & kHighs) != 0 ? TTextFault::Zero : TTextFault::None;
}

std::size_t LineOfOffset(std::string_view data, std::size_t offset)
{
    offset = std::min(offset, data.size());
    return 1 + static_cast<std::size_t>(std::count(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(offset), '\n'));
}

namespace {

// SOURCE_DATE_EPOCH, when set: true with its seconds; an error when it is
// not a number.
bool SourceDateEpoch(std::time_t& when)
{
    const char* epoch = std::getenv("SOURCE_DATE_EPOCH");
    if (epoch == nullptr || *epoch == '\0')
        return false;
    const std::string text = epoch;
    long long seconds = 0;
    bool digits = text.size() <= 18;
    for (const char c : text) {
        digits = digits && c >= '0' && c <= '9';
        seconds = seconds * 10 + (c - '0');
    }
    if (!digits)
        throw TError("SOURCE_DATE_EPOCH is '" + text + "', not a number of seconds since 1970-01-01 UTC");
    when = static_cast<std::time_t>(seconds);
    return true;
}

}  // namespace

std::string PODateOf(const std::vector<std::string>& inputs)
{
    // Reproducible output: the moment the caller names, else the newest
    // input's, never the clock (two runs a minute apart give the same bytes).
    std::time_t when = 0;
    const bool fixed = SourceDateEpoch(when);
    bool known = fixed;
    for (const std::string& input : inputs) {
        TFileStamp stamp;
        if (fixed || !platform::StampOf(input, stamp))
            continue;
        const auto modified = static_cast<std::time_t>(platform::ModifiedSeconds(stamp));
        when = known ? std::max(when, modified) : modified;
        known = true;
    }
    if (!known)
        when = std::time(nullptr);
    char text[32] = "";
    if (const std::tm* utc = std::gmtime(&when))
        std::strftime(text, sizeof text, "%Y-%m-%d %H:%M+0000", utc);
    return text;
}

}  // namespace glossmith

namespace glossmith {

void WriteTranslationRecord(std::string_view translation, char (&record)[kRecordSize])
{
    // FNV-1a over the bytes, then a 64-bit finalizer (splitmix64's) so that
    // texts a byte apart differ in every digit. A change detector, not a
    // seal: nothing is kept secret or trusted by it.
    // Eight bytes are loaded at a time and taken in their order (the
    // multiplications follow each other whatever is done, so the loads
    // and the loop are what is saved).
    constexpr std::uint64_t kPrime = 0x100000001b3ull;
    std::uint64_t h = 0xcbf29ce484222325ull;
    const auto* bytes = reinterpret_cast<const unsigned char*>(translation.data());
    std::size_t i = 0;
    for (; translation.size() - i >= 8; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, bytes + i, sizeof word);
        if constexpr (std::endian::native == std::endian::big)
            word = __builtin_bswap64(word);
        h = (h ^ (word & 0xFF)) * kPrime;
        h = (h ^ ((word >> 8) & 0xFF)) * kPrime;
        h = (h ^ ((word >> 16) & 0xFF)) * kPrime;
        h = (h ^ ((word >> 24) & 0xFF)) * kPrime;
        h = (h ^ ((word >> 32) & 0xFF)) * kPrime;
        h = (h ^ ((word >> 40) & 0xFF)) * kPrime;
        h = (h ^ ((word >> 48) & 0xFF)) * kPrime;
        h = (h ^ (word >> 56)) * kPrime;
    }
    for (; i < translation.size(); ++i)
        h = (h ^ bytes[i]) * kPrime;
    h ^= translation.size();
    h ^= h >> 30;
    h *= 0xbf58476d1ce4e5b9ull;
    h ^= h >> 27;
    h *= 0x94d049bb133111ebull;
    h ^= h >> 31;
    // "g" and 15 hexadecimal digits: never a number to a spreadsheet.
    static const char kHex[] = "0123456789abcdef";
    record[0] = 'g';
    for (std::size_t i = kRecordSize - 1; i >= 1; --i, h >>= 4)
        record[i] = kHex[h & 15];
}

std::string TranslationRecord(std::string_view translation)
{
    char record[kRecordSize];
    WriteTranslationRecord(translation, record);
    return std::string(record, kRecordSize);
}

void TRecordWriter::Append(std::string& out, std::string_view translation)
{
    // Half of a game's items are untranslated: their record is always the
    // same.
    if (translation.empty()) {
        if (!FEmptyKnown)
            WriteTranslationRecord({}, FEmpty);
        FEmptyKnown = true;
        out.append(FEmpty, kRecordSize);
        return;
    }
    char record[kRecordSize];
    WriteTranslationRecord(translation, record);
    out.append(record, kRecordSize);
}

bool IsTranslationRecord(std::string_view text)
{
    if (text.size() != 16 || text.front() != 'g')
        return false;
    // Every digit looked at, without a branch per digit.
    bool digits = true;
    for (std::size_t i = 1; i < 16; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        digits &= static_cast<unsigned char>(c - '0') < 10 || static_cast<unsigned char>(c - 'a') < 6;
    }
    return digits;
}

std::string_view RecordInComment(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n'))
        text.remove_suffix(1);
    if (text.substr(0, kRecordLabel.size()) != kRecordLabel)
        return {};
    text.remove_prefix(kRecordLabel.size());
    return IsTranslationRecord(text) ? text : std::string_view();
}

std::string JoinNotes(std::span<const std::string> notes)
{
    std::string text;
    for (const std::string& note : notes) {
        if (!text.empty())
            text.append("\n\n");
        text.append(note);
    }
    return text;
}

void SplitNotes(std::string_view text, std::vector<std::string>& notes)
{
    notes.clear();
    std::string note;
    const auto close = [&] {
        while (!note.empty() && note.back() == '\n')
            note.pop_back();
        if (!note.empty())
            notes.push_back(std::move(note));
        note.clear();
    };
    while (!text.empty()) {
        const std::size_t end = std::min(text.find('\n'), text.size());
        std::string_view line = text.substr(0, end);
        text.remove_prefix(std::min(end + 1, text.size()));
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (line.find_first_not_of(" \t") == std::string_view::npos) {
            close();
            continue;
        }
        if (!note.empty())
            note.push_back('\n');
        note.append(line);
    }
    close();
}

}  // namespace glossmith
