// SPDX-License-Identifier: MIT
#include "batch/check_file.h"

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstring>
#include <span>
#include <unordered_map>

#include "batch/check_pair.h"
#include "batch/check_store.h"
#include "data/identity.h"
#include "support/chars.h"
#include "support/errors.h"
#include "support/fileio.h"
#include "support/memory.h"
#include "support/textcodec.h"
#include "support/wordscan.h"

namespace glossmith {

namespace {

// The first byte at or after i above 0x7F, or t.size(); eight bytes at a time.
std::size_t NextHigh(std::string_view t, std::size_t i)
{
    for (; i + 8 <= t.size(); i += 8)
        if (const std::uint64_t m = scan::LoadWord(t.data() + i) & scan::kHighs; m != 0) {
            if constexpr (std::endian::native == std::endian::little)
                return i + static_cast<std::size_t>(std::countr_zero(m) / 8);
            break;
        }
    while (i < t.size() && static_cast<unsigned char>(t[i]) < 0x80)
        ++i;
    return i;
}

// The character at i, added to out when charset lacks it and out does not
// hold it yet (control characters aside); its length in bytes.
std::size_t NoteMissing(std::string_view text, std::size_t i, const std::vector<bool>& charset,
                        std::vector<char32_t>& out)
{
    std::size_t length = 1;
    const char32_t cp = CodePointAt(text, i, length);
    if (!IsControl(cp) && (cp >= charset.size() || !charset[cp]) && std::find(out.begin(), out.end(), cp) == out.end())
        out.push_back(cp);
    return length;
}

// Code points of text that charset lacks, in order of first use, each once.
void MissingIn(std::string_view text, const std::vector<bool>& charset, std::vector<char32_t>& out)
{
    out.clear();
    for (std::size_t i = 0; i < text.size();) {
        const auto u = static_cast<unsigned char>(text[i]);
        if (u < 0x80) {  // ASCII: most of any text
            if (u >= 0x20 && u != 0x7F && !charset[u] && std::find(out.begin(), out.end(), u) == out.end())
                out.push_back(u);
            ++i;
            continue;
        }
        i += NoteMissing(text, i, charset, out);
    }
}

// MissingIn() and AddCharacters() for a character set that holds all of
// printable ASCII (the game's own): only the characters of more than one
// byte need a look, as the others are there or are control characters.
void MissingBeyondASCII(std::string_view text, const std::vector<bool>& charset, std::vector<char32_t>& out)
{
    out.clear();
    for (std::size_t i = NextHigh(text, 0); i < text.size(); i = NextHigh(text, i)) {
        i += NoteMissing(text, i, charset, out);
    }
}

void AddBeyondASCII(std::string_view text, std::vector<bool>& charset)
{
    for (std::size_t i = NextHigh(text, 0); i < text.size(); i = NextHigh(text, i)) {
        std::size_t length = 1;
        const char32_t cp = CodePointAt(text, i, length);
        if (cp < charset.size())
            charset[cp] = true;
        i += length;
    }
}

void AddCharacters(std::string_view text, std::vector<bool>& charset)
{
    for (std::size_t i = 0; i < text.size();) {
        const auto u = static_cast<unsigned char>(text[i]);
        if (u < 0x80) {
            charset[u] = true;
            ++i;
            continue;
        }
        std::size_t length = 1;
        const char32_t cp = CodePointAt(text, i, length);
        if (cp < charset.size())
            charset[cp] = true;
        i += length;
    }
}

// Duplicates: an identity seen before. While the file is read a bit per
// identity tells which were seen; the first place of each identity that
// appears again is found only at the end, in the file read again, so that
// what the check holds of a file without duplicates is a bit per item.
class TDuplicates final : public TFileCheck {
public:
    void Before(TFileContext& c) override
    {
        const TUnit& unit = c.Unit();
        std::uint64_t& word = FSeen.At(c.Name(), unit.id >> 6);
        const std::uint64_t bit = std::uint64_t{1} << (unit.id & 63);
        if ((word & bit) == 0) {
            word |= bit;
            return;
        }
        c.Later(TCheck::Duplicates, *this, FRepeats.size());
        FRepeats.push_back({IdentityKey(c.Name(), unit.id), c.PlaceOf(unit)});
        FFirst.emplace(FRepeats.back().identity, 0);
    }

    bool WantsAgain(TFileContext&) override { return !FRepeats.empty(); }

    void Again(TFileContext& c, const TUnit& unit, std::size_t, std::uint32_t name) override
    {
        const auto it = FFirst.find(IdentityKey(name, unit.id));
        if (it != FFirst.end() && it->second == 0)
            it->second = c.PlaceOf(unit) + 1;
    }

    // Each identity that appears again has its first place by now, not
    // after the places where it appears again, unless the file read again
    // is another.
    void Gather(TFileContext& c) override
    {
        for (const TRepeat& repeat : FRepeats)
            if (const std::size_t first = FFirst.at(repeat.identity); first == 0 || first - 1 > repeat.place)
                c.Changed();
    }

    bool Late(TFileContext& c, std::size_t token, std::string& message, TCheckSummary&) override
    {
        const TRepeat& repeat = FRepeats[token];
        message.assign("[duplicates] the item appears again (first on ");
        c.AppendLine(message, FFirst.at(repeat.identity) - 1, repeat.place);
        message += "); the import uses the first";
        return true;
    }

private:
    struct TRepeat {
        std::uint64_t identity;
        std::size_t place;
    };
    // Per file name, 64 IDs to a word.
    TIdentityTable<std::uint64_t> FSeen;
    std::vector<TRepeat> FRepeats;
    // Of each identity that appears again, its first place + 1 (0 until the
    // file is read again).
    std::unordered_map<std::uint64_t, std::size_t> FFirst;
};

}  // namespace

TGameGlyphs::TGameGlyphs() : FCharset(0x110000, false)
{
    for (char32_t c = 0x20; c < 0x7F; ++c)
        FCharset[c] = true;
}

void TGameGlyphs::Add(std::string_view source) { AddBeyondASCII(source, FCharset); }

std::string TGameGlyphs::Finding(std::string_view translation) const
{
    std::vector<char32_t> missing;
    MissingBeyondASCII(translation, FCharset, missing);
    if (missing.empty())
        return {};
    std::string message = "[glyphs] characters no text of the game uses (its fonts may lack them): ";
    for (std::size_t i = 0; i < missing.size(); ++i) {
        if (i != 0)
            message += ", ";
        AppendCharacter(message, missing[i]);
    }
    return message;
}

namespace {

// Glyphs: the characters the game's fonts hold are those its own texts use,
// and printable ASCII, which the fonts of an English game surely have; or a
// character set given. A character is missing only if no source of the
// whole file uses it: those missing when a unit is added are kept, to judge
// at the end.
class TGlyphs final : public TFileCheck {
public:
    explicit TGlyphs(const TCheckOptions& options)
        : FGiven(options.charset), FGivenName(options.charsetName), FOwn(options.charset.empty())
    {
        if (FOwn) {
            FCharsetOwn.assign(0x110000, false);
            for (char32_t c = 0x20; c < 0x7F; ++c)
                FCharsetOwn[c] = true;
        }
    }

    // Every source counts, also those not translated. In printable ASCII the
    // game's own character set holds them all.
    void Before(TFileContext& c) override
    {
        if (FOwn)
            AddBeyondASCII(c.Unit().value, FCharsetOwn);
    }

    void After(TFileContext& c) override
    {
        if (!c.Translated())
            return;
        if (FOwn)
            MissingBeyondASCII(c.Unit().translation, FCharsetOwn, FMissing);
        else
            MissingIn(c.Unit().translation, FGiven, FMissing);
        if (FMissing.empty())
            return;
        c.Later(TCheck::Glyphs, *this, FLater.size());
        FLater.push_back({FCharacters.size(), FMissing.size()});
        FCharacters.insert(FCharacters.end(), FMissing.begin(), FMissing.end());
    }

    bool Late(TFileContext&, std::size_t token, std::string& message, TCheckSummary& summary) override
    {
        const std::vector<bool>& charset = FOwn ? FCharsetOwn : FGiven;
        message.assign("[glyphs] ");
        if (!FOwn)
            message.append("characters not in the character set '").append(FGivenName).append("': ");
        else
            message.append("characters no text of the game uses (its fonts may lack them): ");
        std::size_t missing = 0;
        const TLater& later = FLater[token];
        for (std::size_t c = later.first; c < later.first + later.count; ++c) {
            const char32_t cp = FCharacters[c];
            if (cp < charset.size() && charset[cp])
                continue;
            if (missing++ != 0)
                message += ", ";
            AppendCharacter(message, cp);
            ++summary.missing[cp];
        }
        return missing != 0;
    }

private:
    struct TLater {
        std::size_t first, count;  // in FCharacters: missing when the unit was added
    };
    const std::vector<bool>& FGiven;
    const std::string& FGivenName;
    const bool FOwn;
    std::vector<bool> FCharsetOwn;
    std::vector<char32_t> FMissing;
    std::vector<TLater> FLater;
    std::vector<char32_t> FCharacters;
};

// Consistency: while the file is read, each translated unit is kept as a
// digest of its source beside one of its translation, 16 bytes in a
// temporary file. At the end the digests are read back, a share of the
// sources at a time so that the table of one share stays within
// TCheckOptions::consistencyTableBytes, and the sources translated more than
// one way are marked. The units of those are read again, with their texts
// and places, into temporary files by their source's digest, each about a
// quarter of a table; one at a time, each is sorted by source, and the
// finding of each source translated more than one way is worded and kept in
// another temporary file. The findings are handed on in the order of their
// sources' first use.
class TConsistency final : public TFileCheck {
public:
    explicit TConsistency(const TCheckOptions& options)
        : FTableBytes(std::max<std::size_t>(1, options.consistencyTableBytes))
    {
    }
    ~TConsistency() override { Free(); }

    void After(TFileContext& c) override
    {
        if (!c.Translated())
            return;
        const TUnit& unit = c.Unit();
        const TSlot digests{Digest(unit.value), Digest(unit.translation)};
        FDigests.Append(std::string_view(reinterpret_cast<const char*>(&digests), sizeof digests));
        ++FTranslated;
        FUnitBytes += sizeof(TRecord) + unit.value.size() + unit.translation.size();
    }

    bool WantsAgain(TFileContext&) override
    {
        Mark();
        if (FMarked.empty())
            return false;
        // A quarter of a table each, were every unit marked.
        const std::size_t buckets = std::min<std::size_t>(kMostBuckets, (4 * FUnitBytes + FTableBytes - 1) / FTableBytes);
        for (std::size_t i = 0; i < std::max<std::size_t>(1, buckets); ++i)
            FBuckets.push_back(std::make_unique<TSpool>(kBucketChunk));
        return true;
    }

    // The units of the marked texts, each into the file of its digest.
    void Again(TFileContext& c, const TUnit& unit, std::size_t index, std::uint32_t name) override
    {
        if (unit.translation.empty() || unit.fuzzy)
            return;
        const std::uint64_t digest = Digest(unit.value);
        if (!std::binary_search(FMarked.begin(), FMarked.end(), digest))
            return;
        TRecord record;
        std::memset(&record, 0, sizeof record);  // its padding too, as it goes to a file
        record.digest = digest;
        record.place = c.PlaceOf(unit);
        record.unit = static_cast<std::uint32_t>(index);
        record.name = name;
        record.id = unit.id;
        record.sourceLength = static_cast<std::uint32_t>(unit.value.size());
        record.translationLength = static_cast<std::uint32_t>(unit.translation.size());
        TSpool& bucket = *FBuckets[(digest >> 8) % FBuckets.size()];
        bucket.Append(std::string_view(reinterpret_cast<const char*>(&record), sizeof record));
        bucket.Append(unit.value);
        bucket.Append(unit.translation);
    }

    void Gather(TFileContext& c) override
    {
        for (auto& bucket : FBuckets) {
            FBytes.resize(bucket->Size());
            bucket->Rewind();
            if (!bucket->Read(FBytes.data(), FBytes.size()))
                throw TError("a temporary file of the check ended early");
            bucket.reset();
            FUnits.clear();
            for (std::size_t at = 0; at < FBytes.size();) {
                const TRecord record = RecordAt(at);
                FUnits.push_back({record.digest, at, 0});
                at += sizeof record + record.sourceLength + record.translationLength;
            }
            // By source, each in file order (the units came in file order);
            // the texts compared only where two share a digest.
            std::stable_sort(FUnits.begin(), FUnits.end(),
                             [](const TView& a, const TView& b) { return a.digest < b.digest; });
            for (std::size_t begin = 0, end = 0; begin < FUnits.size(); begin = end) {
                bool one = true;
                for (end = begin + 1; end < FUnits.size() && FUnits[end].digest == FUnits[begin].digest; ++end)
                    one = one && Source(FUnits[end]) == Source(FUnits[begin]);
                if (!one)
                    std::stable_sort(FUnits.begin() + static_cast<std::ptrdiff_t>(begin),
                                     FUnits.begin() + static_cast<std::ptrdiff_t>(end),
                                     [&](const TView& a, const TView& b) { return Source(a) < Source(b); });
                for (std::size_t from = begin, to = begin; from < end; from = to) {
                    for (to = from + 1; to < end && Source(FUnits[to]) == Source(FUnits[from]);)
                        ++to;
                    Word(c, std::span<TView>(FUnits.data() + from, to - from));
                }
            }
        }
        FBuckets.clear();
        FBytes = std::string();
        FUnits = std::vector<TView>();
        FMessage = std::string();
        FWays = {};
        // In the order of the sources' first use.
        std::sort(FFindings.begin(), FFindings.end(),
                  [](const TFinding& a, const TFinding& b) { return a.unit < b.unit; });
    }

    void Finish(TFileContext& c) override
    {
        FWorded.Rewind();
        for (const TFinding& finding : FFindings)
            c.Report(TCheck::Consistency, finding.name, finding.id, finding.place, finding.length,
                     [&](char* to) { FWorded.ReadAt(finding.at, to, finding.length); });
    }

private:
    static constexpr std::size_t kMostBuckets = 256;
    static constexpr std::size_t kBucketChunk = std::size_t{16} << 10;

    struct TSlot {
        std::uint64_t source;  // digest of the source text; 0: a free slot
        std::uint64_t way;     // digest of its (first) translation; 0: translated more than one way
    };
    // A unit of a marked text in a bucket's file, before its source and
    // translation.
    struct TRecord {
        std::uint64_t digest;
        std::size_t place;
        std::uint32_t unit, name;
        std::int32_t id;
        std::uint32_t sourceLength, translationLength;
    };
    // A unit of the bucket being worded: where its record is in FBytes.
    struct TView {
        std::uint64_t digest;
        std::size_t at;
        std::uint32_t way;  // in order of first use
    };
    TRecord RecordAt(std::size_t at) const
    {
        TRecord record;
        std::memcpy(&record, FBytes.data() + at, sizeof record);
        return record;
    }
    TRecord Record(const TView& u) const { return RecordAt(u.at); }
    std::string_view Source(const TView& u) const
    {
        std::uint32_t length;
        std::memcpy(&length, FBytes.data() + u.at + offsetof(TRecord, sourceLength), sizeof length);
        return std::string_view(FBytes.data() + u.at + sizeof(TRecord), length);
    }
    std::string_view Translation(const TView& u) const
    {
        const TRecord record = Record(u);
        return std::string_view(FBytes.data() + u.at + sizeof(TRecord) + record.sourceLength,
                                record.translationLength);
    }

    // A finding worded, in FWorded.
    struct TFinding {
        std::uint32_t unit, name;  // of its first place
        std::int32_t id;
        std::size_t place;
        std::uint64_t at;
        std::size_t length;
    };

    static std::uint64_t Digest(std::string_view source)
    {
        const std::uint64_t d = std::hash<std::string_view>()(source);
        return d == 0 ? 1 : d;
    }

    // One finding for a source text translated in more than one way, naming
    // every place, by translation in order of first use; nothing for a text
    // translated one way (its digest is that of another text).
    void Word(TFileContext& c, std::span<TView> units)
    {
        FWays.clear();
        for (TView& u : units)
            u.way = FWays.try_emplace(Translation(u), static_cast<std::uint32_t>(FWays.size())).first->second;
        if (FWays.size() < 2)
            return;
        const TRecord first = Record(units.front());
        std::stable_sort(units.begin(), units.end(), [](const TView& a, const TView& b) { return a.way < b.way; });
        FMessage.assign("[consistency] ");
        AppendShown(FMessage, Source(units.front()));
        FMessage += " is translated ";
        AppendNumber(FMessage, FWays.size());
        FMessage += " ways:";
        for (std::size_t i = 0; i < units.size(); ++i) {
            const TRecord u = Record(units[i]);
            const bool firstOfWay = i == 0 || units[i].way != units[i - 1].way;
            if (firstOfWay) {
                FMessage += i == 0 ? " " : "; ";
                AppendShown(FMessage, Translation(units[i]));
            }
            FMessage += firstOfWay ? " at " : ", ";
            c.AppendIdentity(FMessage, u.name, u.id);
            if (u.place != 0) {
                FMessage += " (";
                c.AppendLine(FMessage, u.place, first.place);
                FMessage += ')';
            }
            c.MarkFound(u.unit);
        }
        FFindings.push_back({first.unit, first.name, first.id, first.place, FWorded.Size(), FMessage.size()});
        FWorded.Append(FMessage);
    }

    // FMarked: the digests of the sources translated more than one way,
    // sorted. Each share is the sources whose digest's upper half leaves
    // that remainder.
    void Mark()
    {
        if (FTranslated == 0)
            return;
        const std::size_t shares =
            std::max<std::size_t>(1, (FTranslated * 2 * sizeof(TSlot) + FTableBytes - 1) / FTableBytes);
        std::size_t size = kBlockSize / sizeof(TSlot);
        while (size < 2 * (FTranslated / shares + 1))
            size *= 2;
        for (std::size_t share = 0; share < shares; ++share) {
            Reset(size);
            FDigests.Rewind();
            std::size_t used = 0;
            TSlot block[4096];
            for (std::size_t got; (got = FDigests.ReadUpTo(reinterpret_cast<char*>(block), sizeof block)) != 0;)
                for (std::size_t b = 0; b < got / sizeof(TSlot); ++b)
                    if ((block[b].source >> 32) % shares == share)
                        Note(block[b], used);
        }
        Free();
        std::sort(FMarked.begin(), FMarked.end());
    }

    // A digest pair of the share being marked; used: the slots used.
    void Note(const TSlot& d, std::size_t& used)
    {
        TSlot* slot = Find(d.source);
        if (slot->source == 0) {
            *slot = d;
            if (4 * ++used > 3 * FSize) {  // more of this share than its due: room for them
                Grow();
                used = 0;
                for (std::size_t i = 0; i < FSize; ++i)
                    used += FSlots[i].source != 0;
            }
        } else if (slot->way != d.way && slot->way != 0) {
            slot->way = 0;  // marked
            FMarked.push_back(d.source);
        }
    }

    TSlot* Find(std::uint64_t source)
    {
        const std::size_t mask = FSize - 1;
        for (std::size_t at = (source ^ (source >> 29)) & mask;; at = (at + 1) & mask)
            if (FSlots[at].source == source || FSlots[at].source == 0)
                return &FSlots[at];
    }

    void Reset(std::size_t size)
    {
        Free();
        FSize = size;
        FSlots = static_cast<TSlot*>(AllocateBlock(FSize * sizeof(TSlot)));
    }

    // Twice the slots, those used moved.
    void Grow()
    {
        TSlot* old = FSlots;
        const std::size_t oldSize = FSize;
        FSize *= 2;
        FSlots = static_cast<TSlot*>(AllocateBlock(FSize * sizeof(TSlot)));
        for (std::size_t i = 0; i < oldSize; ++i)
            if (old[i].source != 0)
                *Find(old[i].source) = old[i];
        FreeBlock(old, oldSize * sizeof(TSlot));
    }

    void Free()
    {
        if (FSlots != nullptr)
            FreeBlock(FSlots, FSize * sizeof(TSlot));
        FSlots = nullptr;
    }

    const std::size_t FTableBytes;
    TSpool FDigests;  // a TSlot per translated unit, in file order
    std::size_t FTranslated = 0;
    TSlot* FSlots = nullptr;
    std::size_t FSize = 0;
    std::size_t FUnitBytes = 0;  // what the translated units would take in the buckets
    std::vector<std::uint64_t> FMarked;
    // The units of the marked texts read again, by digest, and the bucket
    // being worded.
    std::vector<std::unique_ptr<TSpool>> FBuckets;
    std::string FBytes;
    std::vector<TView> FUnits;
    // The findings worded, and where each is.
    TSpool FWorded;
    std::vector<TFinding> FFindings;
    // Of the text being worded: the number of each translation.
    std::unordered_map<std::string_view, std::uint32_t> FWays;
    std::string FMessage;
};

}  // namespace

namespace checks {

std::unique_ptr<TFileCheck> Duplicates(const TCheckOptions&) { return std::make_unique<TDuplicates>(); }
std::unique_ptr<TFileCheck> Glyphs(const TCheckOptions& options) { return std::make_unique<TGlyphs>(options); }
std::unique_ptr<TFileCheck> Consistency(const TCheckOptions& options)
{
    return std::make_unique<TConsistency>(options);
}

}  // namespace checks

std::vector<bool> ReadCharset(const std::string& path)
{
    const std::string text = ReadWholeFile(path);
    const std::size_t bad = FindInvalidUTF8(text);
    if (bad != std::string::npos)
        throw TError(path + ": byte " + std::to_string(bad) + " is not valid UTF-8; a character set file is UTF-8 text");
    std::vector<bool> charset(0x110000, false);
    std::string_view view = text;
    if (view.substr(0, 3) == "\xEF\xBB\xBF")
        view.remove_prefix(3);
    AddCharacters(view, charset);
    return charset;
}

// What a check keeps from unit to unit: per unit a bit (has it a finding),
// the findings of the items as text until Finish(), and what the checks of
// the whole file keep (per item identity the line of its first appearance;
// per source text one copy, with each way it is translated).
class TChecker::TState final : private TFindings, private TFileContext {
public:
    TState(const std::string& path, const TCheckOptions& options, std::vector<std::string> files)
        : FPath(path), FOptions(options), FFiles(std::move(files))
    {
        for (std::size_t i = 0; i < kCheckCount; ++i)
            if (kCheckTable[i].file != nullptr && options.enabled[i])
                FFileChecks.push_back(kCheckTable[i].file(FOptions));
        FSummary.charset = !options.charset.empty();
    }

    void Add(const TUnit& unit)
    {
        FUnit = &unit;
        FUnitIndex = FFound.size();
        FName = FNames.Intern(unit.fileName);
        FItemFindings = 0;
        FRecorded = false;
        FTranslated = !unit.translation.empty() && !unit.fuzzy;
        for (const auto& check : FFileChecks)
            check->Before(*this);
        // The records below grow in the C heap: in huge pages, where the
        // system has them.
        if ((FUnitIndex & 0xFFF) == 0)
            AdviseHeap();
        if (FTranslated) {
            ++FSummary.translated;
            FPairs.Check(unit.value, unit.translation, FOptions, *this);
        }
        for (const auto& check : FFileChecks)
            check->After(*this);
        if (FRecorded) {
            TItemFindings item;
            std::memset(&item, 0, sizeof item);  // its padding too, as it goes to a file
            item.line = PlaceOf(*FUnit);
            item.name = FName;
            item.id = FUnit->id;
            item.count = FUnitCount;
            FSpool.Append(std::string_view(reinterpret_cast<const char*>(&item), sizeof item));
            FSpool.Append(FUnitMessages);
            FUnitMessages.clear();
            ++FItemCount;
        }
        FFound.push_back(FItemFindings != 0);
        FSummary.itemsWithFindings += FItemFindings != 0;
        FUnit = nullptr;
    }

    TCheckSummary Finish(const std::function<void(std::string_view line)>& report, const TChecker::TReadAgain& again)
    {
        std::vector<TFileCheck*> readers;
        for (const auto& check : FFileChecks)
            if (check->WantsAgain(*this))
                readers.push_back(check.get());
        if (!readers.empty())
            ReadAgain(again, readers);
        for (const auto& check : FFileChecks)
            check->Gather(*this);
        FReport = &report;
        // The findings of the items, with those decided only now in their places.
        FSpool.Rewind();
        auto later = FLater.begin();
        for (std::size_t i = 0; i < FItemCount; ++i) {
            TItemFindings item;
            if (!FSpool.Read(reinterpret_cast<char*>(&item), sizeof item))
                throw TError(FPath + ": the check's temporary file of findings ended early");
            Prefix(FLine, item.name, item.id, item.line);
            const std::size_t prefix = FLine.size();
            for (std::uint32_t m = 0; m <= item.count; ++m) {
                for (; later != FLater.end() && later->item == i && later->position == m; ++later)
                    ReportLater(*later, prefix);
                if (m == item.count)
                    break;
                std::uint32_t length = 0;
                FLine.resize(prefix);
                if (!FSpool.Read(reinterpret_cast<char*>(&length), sizeof length))
                    throw TError(FPath + ": the check's temporary file of findings ended early");
                FLine.resize(prefix + length);
                if (!FSpool.Read(FLine.data() + prefix, length))
                    throw TError(FPath + ": the check's temporary file of findings ended early");
                report(FLine);
            }
        }
        for (const auto& check : FFileChecks)
            check->Finish(*this);
        FReport = nullptr;
        return FSummary;
    }

private:
    // A finding of the current unit, kept without the "path:LINE: item
    // FileName:ID: " that Finish() puts before it.
    void Found(TCheck check, const std::string& message) override
    {
        Record();
        ++FUnitCount;
        const auto length = static_cast<std::uint32_t>(message.size());
        FUnitMessages.append(reinterpret_cast<const char*>(&length), sizeof length).append(message);
        ++FSummary.findings;
        ++FSummary.byCheck[static_cast<std::size_t>(check)];
        ++FItemFindings;
    }

    const TUnit& Unit() const override { return *FUnit; }
    std::size_t UnitIndex() const override { return FUnitIndex; }
    std::uint32_t Name() const override { return FName; }
    bool Translated() const override { return FTranslated; }

    void Later(TCheck check, TFileCheck& self, std::size_t token) override
    {
        Record();
        FLater.push_back({FItemCount, FUnitIndex, FUnitCount, check, &self, token});
    }

    // A finding decided at the end, after the prefix of its item in FLine.
    struct TLater;
    void ReportLater(const TLater& later, std::size_t prefix)
    {
        if (!later.self->Late(*this, later.token, FMessage, FSummary))
            return;
        FLine.resize(prefix);
        FLine += FMessage;
        (*FReport)(FLine);
        ++FSummary.findings;
        ++FSummary.byCheck[static_cast<std::size_t>(later.check)];
        MarkFound(later.unit);
    }

    // Every unit of the file again, in file order, to each check that asks;
    // throws TError when the file no longer has the units it had.
    void ReadAgain(const TChecker::TReadAgain& again, const std::vector<TFileCheck*>& readers)
    {
        std::size_t place = 0;
        const auto changed = [&] {
            return TError(FPath + ": the file changed while it was checked (it held " + std::to_string(FFound.size()) +
                          " items, now another number); check it again");
        };
        again([&](TUnit& unit) {
            if (place == FFound.size())
                throw changed();
            const std::uint32_t name = FNames.Intern(unit.fileName);
            for (TFileCheck* check : readers)
                check->Again(*this, unit, place, name);
            ++place;
        });
        if (place != FFound.size())
            throw changed();
    }

    [[noreturn]] void Changed() const override
    {
        throw TError(FPath + ": the file changed while it was checked (an item it held is not there now); check it "
                             "again");
    }

    void AppendIdentity(std::string& out, std::uint32_t name, std::int32_t id) const override
    {
        out.append(FNames.Name(name)).push_back(':');
        char digits[16];
        out.append(digits, std::to_chars(digits, digits + sizeof digits, id).ptr);
    }

    void MarkFound(std::size_t unit) override
    {
        if (!FFound[unit]) {
            FFound[unit] = true;
            ++FSummary.itemsWithFindings;
        }
    }

    void Report(TCheck check, std::uint32_t name, std::int32_t id, std::size_t line, std::size_t length,
                const std::function<void(char* to)>& message) override
    {
        ++FSummary.findings;
        ++FSummary.byCheck[static_cast<std::size_t>(check)];
        Prefix(FLine, name, id, line);
        const std::size_t prefix = FLine.size();
        FLine.resize(prefix + length);
        message(FLine.data() + prefix);
        (*FReport)(FLine);
    }

    // The record of the current unit's findings.
    void Record()
    {
        if (!FRecorded)
            FUnitCount = 0;
        FRecorded = true;
    }

    // With several files, a place holds the unit's file above its line.
    static constexpr int kFileShift = 40;
    std::size_t PlaceOf(const TUnit& unit) const override
    {
        return FFiles.empty() ? unit.line : (unit.file << kFileShift) | unit.line;
    }
    std::size_t LineOf(std::size_t place) const
    {
        return FFiles.empty() ? place : place & ((std::size_t{1} << kFileShift) - 1);
    }
    const std::string& FileOf(std::size_t place) const
    {
        return FFiles.empty() ? FPath : FFiles[place >> kFileShift];
    }
    void AppendLine(std::string& out, std::size_t place, std::size_t from) const override
    {
        if (FFiles.empty() || (place >> kFileShift) == (from >> kFileShift)) {
            out += "line ";
        } else {
            out += FileOf(place);
            out += ':';
        }
        AppendNumber(out, LineOf(place));
    }

    void Prefix(std::string& out, std::uint32_t name, std::int32_t id, std::size_t place) const
    {
        out.assign(FileOf(place));
        if (LineOf(place) != 0) {
            out += ':';
            AppendNumber(out, LineOf(place));
        }
        out += ": item ";
        AppendIdentity(out, name, id);
        out += ": ";
    }

    const std::string FPath;
    const TCheckOptions FOptions;
    const std::vector<std::string> FFiles;  // several read as one, by TUnit::file; empty: FPath alone
    TCheckSummary FSummary;
    TPairChecks FPairs;
    std::vector<std::unique_ptr<TFileCheck>> FFileChecks;  // in the order of the table

    // The unit being added.
    const TUnit* FUnit = nullptr;
    std::size_t FUnitIndex = 0;
    std::uint32_t FName = 0;
    std::size_t FItemFindings = 0;
    bool FRecorded = false, FTranslated = false;
    std::string FMessage, FLine;
    const std::function<void(std::string_view line)>* FReport = nullptr;

    std::vector<bool> FFound;  // per unit: it has a finding
    // The findings of the items: per item with any its place and how many,
    // and their messages one after the other.
    struct TItemFindings {
        std::size_t line;
        std::uint32_t name;
        std::int32_t id;
        std::uint32_t count;
    };
    // Each item with findings, its TItemFindings and then each message
    // after its length (4 bytes), one item after the other.
    TSpool FSpool;
    std::size_t FItemCount = 0;
    // The findings of the unit being added, until it is spooled.
    std::string FUnitMessages;
    std::uint32_t FUnitCount = 0;
    // Findings decided at the end, in the order of their items.
    struct TLater {
        std::size_t item;  // of the items with findings
        std::size_t unit;
        std::uint32_t position;  // among the item's other findings: after as many
        TCheck check;
        TFileCheck* self;
        std::size_t token;
    };
    std::vector<TLater> FLater;

    TNameTable FNames;
};

TChecker::TChecker(const std::string& path, const TCheckOptions& options, std::vector<std::string> files)
    : F(new TState(path, options, std::move(files)))
{
}
TChecker::~TChecker() = default;
void TChecker::Add(const TUnit& unit) { F->Add(unit); }
TCheckSummary TChecker::Finish(const std::function<void(std::string_view line)>& report, const TReadAgain& again)
{
    return F->Finish(report, again);
}

}  // namespace glossmith
