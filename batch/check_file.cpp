#include "batch/check_file.h"

#include <algorithm>
#include <charconv>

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

// Duplicates: the line of the first unit of each identity.
class TDuplicates final : public TFileCheck {
public:
    void Before(TFileContext& c) override
    {
        const TUnit& unit = c.Unit();
        std::size_t first = 0;
        if (!FFirstLines.Repeats(c.Name(), unit.id, unit.line, first))
            return;
        FMessage.assign("[duplicates] the item appears again (first on line ");
        AppendNumber(FMessage, first);
        FMessage += "); the import uses the first";
        c.Found(TCheck::Duplicates, FMessage);
    }

private:
    TFirstPlaces FFirstLines;
    std::string FMessage;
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

    bool Late(std::size_t token, std::string& message, TCheckSummary& summary) override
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

// Consistency: each source text once, each way it is translated once, and
// each translated unit as a place of its way. A hash table's slot holds the
// upper half of the hash beside the entry + 1 (0: free), so that a probe
// seldom looks at an entry that is not the one sought.
class TConsistency final : public TFileCheck {
public:
    // The tables are large: ask for their slots now, and check the pair
    // while they come.
    void Before(TFileContext& c) override
    {
        if (!c.Translated())
            return;
        const TUnit& unit = c.Unit();
        FSourceHash = std::hash<std::string_view>()(unit.value);
        FWayHash = std::hash<std::string_view>()(unit.translation) ^ (FSourceHash * 0x9E3779B97F4A7C15ull);
        if (2 * (FGroups.size() + 1) > FGroupSlots.size())
            Rehash(FGroupSlots, FGroups);
        if (2 * (FWays.size() + 1) > FWaySlots.size())
            Rehash(FWaySlots, FWays);
        __builtin_prefetch(&FGroupSlots[FSourceHash & (FGroupSlots.size() - 1)]);
        __builtin_prefetch(&FWaySlots[FWayHash & (FWaySlots.size() - 1)]);
    }

    void After(TFileContext& c) override
    {
        if (!c.Translated())
            return;
        const TUnit& unit = c.Unit();
        const std::string_view source = unit.value, translation = unit.translation;
        const std::size_t hash = FSourceHash;
        std::uint64_t& groupSlot =
            Find(FGroupSlots, hash, [&](std::uint32_t g) { return FGroups[g].source == source; });
        if (groupSlot == 0) {
            groupSlot = Slot(hash, FGroups.size());
            FGroups.push_back({hash, FTexts.Keep(source), 0});
        }
        const auto group = static_cast<std::uint32_t>(groupSlot) - 1;
        const std::size_t wayHash = FWayHash;
        std::uint64_t& waySlot = Find(FWaySlots, wayHash, [&](std::uint32_t w) {
            return FWays[w].group == group && FWays[w].translation == translation;
        });
        if (waySlot == 0) {
            waySlot = Slot(wayHash, FWays.size());
            FWays.push_back({wayHash, FTexts.Keep(translation), group, FGroups[group].ways++});
        }
        const auto way = static_cast<std::uint32_t>(waySlot) - 1;
        FPlaces.push_back({static_cast<std::uint32_t>(c.UnitIndex()), c.Name(), unit.id, group, way, unit.line});
    }

    // One finding per source text translated in more than one way, naming
    // every place, by translation in order of first use.
    void Finish(TFileContext& c) override
    {
        // The places of those texts, by text, translation and file order:
        // gathered in one pass in file order, each with what its finding
        // shows, and spread by text, which keeps the file order within each.
        struct TKey {
            std::uint32_t group, number, unit, name;
            std::int32_t id;
            std::size_t line;
            std::string_view translation;
        };
        std::vector<bool> conflict(FGroups.size());
        for (std::size_t g = 0; g < FGroups.size(); ++g)
            conflict[g] = FGroups[g].ways > 1;
        std::vector<std::uint32_t> first(FGroups.size() + 1, 0);  // of each text's places
        std::size_t count = 0;
        for (std::size_t p = 0; p < FPlaces.size(); ++p)
            if (conflict[FPlaces[p].group]) {
                ++first[FPlaces[p].group + 1];
                ++count;
            }
        if (count == 0)
            return;
        for (std::size_t g = 0; g < FGroups.size(); ++g)
            first[g + 1] += first[g];
        std::vector<TKey> places(count);
        {
            std::vector<std::uint32_t> next(first.begin(), first.end() - 1);
            for (std::size_t p = 0; p < FPlaces.size(); ++p) {
                const TPlace& place = FPlaces[p];
                if (!conflict[place.group])
                    continue;
                const TWay& way = FWays[place.way];
                places[next[place.group]++] = {place.group, way.number, place.unit, place.name,
                                               place.id,    place.line, way.translation};
            }
        }
        std::string message;
        for (std::size_t begin = 0, end = 0; begin < places.size(); begin = end) {
            const TGroup& g = FGroups[places[begin].group];
            end = first[places[begin].group + 1];
            std::stable_sort(places.begin() + static_cast<std::ptrdiff_t>(begin),
                             places.begin() + static_cast<std::ptrdiff_t>(end),
                             [](const TKey& a, const TKey& b) { return a.number < b.number; });
            message.assign("[consistency] ");
            AppendShown(message, g.source);
            message += " is translated ";
            AppendNumber(message, g.ways);
            message += " ways:";
            for (std::size_t i = begin; i < end; ++i) {
                const TKey& place = places[i];
                const bool firstOfWay = i == begin || place.number != places[i - 1].number;
                if (firstOfWay) {
                    message += i == begin ? " " : "; ";
                    AppendShown(message, place.translation);
                }
                message += firstOfWay ? " at " : ", ";
                c.AppendIdentity(message, place.name, place.id);
                if (place.line != 0) {
                    message += " (line ";
                    AppendNumber(message, place.line);
                    message += ')';
                }
            }
            for (std::size_t i = begin; i < end; ++i)
                c.MarkFound(places[i].unit);
            const TKey& firstPlace = places[begin];
            c.Report(TCheck::Consistency, firstPlace.name, firstPlace.id, firstPlace.line, message);
        }
    }

private:
    struct TGroup {
        std::size_t hash;
        std::string_view source;
        std::uint32_t ways;
    };
    struct TWay {
        std::size_t hash;
        std::string_view translation;
        std::uint32_t group;
        std::uint32_t number;  // in its group, in order of first use: 0, 1, ...
    };
    struct TPlace {
        std::uint32_t unit, name;
        std::int32_t id;
        std::uint32_t group, way;
        std::size_t line;
    };

    static std::uint64_t Slot(std::size_t hash, std::size_t index)
    {
        return (std::uint64_t{hash} & 0xFFFFFFFF00000000ull) | (index + 1);
    }

    // The slot of the entry that same() accepts, else the free slot where
    // it belongs.
    template <typename F>
    static std::uint64_t& Find(TSlots& slots, std::size_t hash, const F& same)
    {
        const std::size_t mask = slots.size() - 1;
        const std::uint64_t tag = std::uint64_t{hash} & 0xFFFFFFFF00000000ull;
        for (std::size_t slot = hash & mask;; slot = (slot + 1) & mask) {
            const std::uint64_t s = slots[slot];
            if (s == 0 || ((s & 0xFFFFFFFF00000000ull) == tag && same(static_cast<std::uint32_t>(s) - 1)))
                return slots[slot];
        }
    }

    template <typename T>
    static void Rehash(TSlots& slots, const TRecords<T>& entries)
    {
        // A block holds 2 MiB of slots: start with as many.
        slots.Reset(std::max(kBlockSize / sizeof(std::uint64_t), slots.size() * 2));
        const std::size_t mask = slots.size() - 1;
        for (std::size_t e = 0; e < entries.size(); ++e) {
            std::size_t slot = entries[e].hash & mask;
            while (slots[slot] != 0)
                slot = (slot + 1) & mask;
            slots[slot] = Slot(entries[e].hash, e);
        }
    }

    TRecords<TGroup> FGroups;
    TRecords<TWay> FWays;
    TRecords<TPlace> FPlaces;
    TSlots FGroupSlots, FWaySlots;  // by the hash of the source, of the group and translation
    std::size_t FSourceHash = 0, FWayHash = 0;  // of the unit being added
    TTextStore FTexts;
};

}  // namespace

namespace checks {

std::unique_ptr<TFileCheck> Duplicates(const TCheckOptions&) { return std::make_unique<TDuplicates>(); }
std::unique_ptr<TFileCheck> Glyphs(const TCheckOptions& options) { return std::make_unique<TGlyphs>(options); }
std::unique_ptr<TFileCheck> Consistency(const TCheckOptions&) { return std::make_unique<TConsistency>(); }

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
    TState(const std::string& path, const TCheckOptions& options) : FPath(path), FOptions(options)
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
        FFound.push_back(FItemFindings != 0);
        FSummary.itemsWithFindings += FItemFindings != 0;
        FUnit = nullptr;
    }

    TCheckSummary Finish(const std::function<void(std::string_view line)>& report)
    {
        FReport = &report;
        // The findings of the items, with those decided only now in their places.
        TTextStore::TReader messages(FOut);
        auto later = FLater.begin();
        for (std::size_t i = 0; i < FItems.size(); ++i) {
            const TItemFindings& item = FItems[i];
            Prefix(FLine, item.name, item.id, item.line);
            const std::size_t prefix = FLine.size();
            for (std::uint32_t m = 0; m < item.count; ++m) {
                FLine.resize(prefix);
                FLine += messages.Next();
                report(FLine);
            }
            for (; later != FLater.end() && later->item == i; ++later) {
                if (!later->self->Late(later->token, FMessage, FSummary))
                    continue;
                FLine.resize(prefix);
                FLine += FMessage;
                report(FLine);
                ++FSummary.findings;
                ++FSummary.byCheck[static_cast<std::size_t>(later->check)];
                MarkFound(later->unit);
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
        ++FItems.back().count;
        FOut.KeepCounted(message);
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
        FLater.push_back({FItems.size() - 1, FUnitIndex, check, &self, token});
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

    void Report(TCheck check, std::uint32_t name, std::int32_t id, std::size_t line,
                const std::string& message) override
    {
        ++FSummary.findings;
        ++FSummary.byCheck[static_cast<std::size_t>(check)];
        Prefix(FLine, name, id, line);
        FLine += message;
        (*FReport)(FLine);
    }

    // The record of the current unit's findings.
    void Record()
    {
        if (!FRecorded)
            FItems.push_back({FUnit->line, FName, FUnit->id, 0});
        FRecorded = true;
    }

    void Prefix(std::string& out, std::uint32_t name, std::int32_t id, std::size_t line) const
    {
        out.assign(FPath);
        if (line != 0) {
            out += ':';
            AppendNumber(out, line);
        }
        out += ": item ";
        AppendIdentity(out, name, id);
        out += ": ";
    }

    const std::string FPath;
    const TCheckOptions FOptions;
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
    TRecords<TItemFindings> FItems;
    TTextStore FOut;
    // Findings decided at the end, in the order of their items.
    struct TLater {
        std::size_t item;  // of FItems: the finding goes after the item's others
        std::size_t unit;
        TCheck check;
        TFileCheck* self;
        std::size_t token;
    };
    std::vector<TLater> FLater;

    TNameTable FNames;
};

TChecker::TChecker(const std::string& path, const TCheckOptions& options) : F(new TState(path, options)) {}
TChecker::~TChecker() = default;
void TChecker::Add(const TUnit& unit) { F->Add(unit); }
TCheckSummary TChecker::Finish(const std::function<void(std::string_view line)>& report)
{
    return F->Finish(report);
}

TCheckSummary CheckUnits(const std::vector<TUnit>& units, const std::string& path, const TCheckOptions& options,
                         const std::function<void(const std::string& line)>& report)
{
    TChecker checker(path, options);
    for (const TUnit& unit : units)
        checker.Add(unit);
    std::string text;
    return checker.Finish([&](std::string_view line) { report(text.assign(line)); });
}

}  // namespace glossmith
