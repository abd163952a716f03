// SPDX-License-Identifier: MIT
#include "batch/convert.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <ctime>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <unordered_map>
#include <unordered_set>

#include "formats/bytescan.h"
#include "formats/language.h"
#include "formats/registry.h"
#include "batch/convert_base.h"
#include "batch/convert_context.h"
#include "batch/convert_report.h"
#include "batch/review.h"
#include "batch/units.h"
#include "data/exchange.h"
#include "data/identity.h"
#include "support/fileio.h"
#include "support/lock.h"
#include "support/memory.h"
#include "support/platform.h"

namespace glossmith {

namespace {

// A line number per item, 0 for none: four bytes each while the lines fit
// (a million items cost 4 MB, not a vector of units), eight from the first
// that does not.
class TItemLines {
public:
    void Resize(std::size_t count)
    {
        FNarrow.resize(FWide ? 0 : count, 0);
        FWideLines.resize(FWide ? count : 0, 0);
    }
    std::size_t Get(std::size_t index) const
    {
        if (FWide)
            return index < FWideLines.size() ? FWideLines[index] : 0;
        return index < FNarrow.size() ? FNarrow[index] : 0;
    }
    void Set(std::size_t index, std::size_t line)
    {
        if (!FWide && line > UINT32_MAX) {
            FWideLines.assign(FNarrow.begin(), FNarrow.end());
            FNarrow = {};
            FWide = true;
        }
        if (FWide)
            Put(FWideLines, index, line);
        else
            Put(FNarrow, index, static_cast<std::uint32_t>(line));
    }

private:
    template <typename T>
    static void Put(std::vector<T>& lines, std::size_t index, T line)
    {
        if (index >= lines.size())
            lines.resize(index + 1, 0);
        lines[index] = line;
    }
    bool FWide = false;
    std::vector<std::uint32_t> FNarrow;
    std::vector<std::size_t> FWideLines;
};

// The line of the first item of each identity of an exchange file, to name
// it when the identity comes again.
class TFirstLines {
public:
    // True, with the line noted for (fileName, id) in first, when that
    // identity was noted before; else notes line for it.
    bool Seen(std::string_view fileName, std::int32_t id, std::size_t line, std::size_t& first)
    {
        return FLines.Repeats(FNames.Intern(fileName), id, line, first);
    }

private:
    TNameTable FNames;
    TFirstPlaces FLines;
};

// The items of an exchange file that repeat an earlier identity, met in the
// file's order. A file in the export's order (each data file's items in one
// run, their IDs rising) repeats none, which takes a data file's name and
// an ID to tell: nothing grows with the items. From the first item out of
// that order on, the line of every identity's first item is kept, those
// before it taken from a second reading of the file.
class TRepeats {
public:
    // in is the file, wanted which of its items are met (the others are
    // left out of the second reading too). Without in, every line is kept
    // from the start (for items met in another order than the file's).
    TRepeats(std::string in, std::function<bool(std::string_view)> wanted)
        : FIn(std::move(in)), FWanted(std::move(wanted)), FOrdered(!FIn.empty())
    {
    }

    // True, with the line of the identity's first item in first, when the
    // item repeats an identity met before.
    bool Seen(std::string_view fileName, std::int32_t id, std::size_t line, std::size_t& first)
    {
        if (FOrdered && InOrder(fileName, id)) {
            ++FMet;
            return false;
        }
        if (FOrdered)
            NoteEarlier();
        return FLines.Seen(fileName, id, line, first);
    }

private:
    bool InOrder(std::string_view fileName, std::int32_t id)
    {
        if (FMet > 0 && fileName == FName) {
            if (id <= FLastId)
                return false;
            FLastId = id;
            return true;
        }
        std::string name(fileName);  // once a run
        if (FEnded.count(name) != 0)
            return false;
        if (FMet > 0)
            FEnded.emplace(FName);
        FName.assign(fileName);
        FLastId = id;
        return true;
    }

    // The lines of the items met in order, which are all firsts.
    void NoteEarlier()
    {
        FOrdered = false;
        FEnded.clear();
        std::size_t read = 0, first = 0;
        TNullReporter quiet;
        TExchangeReader(quiet, FIn, {.lines = true, .itemCount = kUncounted}).Read([&](const TItemView& item) {
            if (read < FMet && FWanted(item.fileName)) {
                ++read;
                FLines.Seen(item.fileName, item.id, item.line, first);
            }
        });
    }

    std::string FIn;
    std::function<bool(std::string_view)> FWanted;
    bool FOrdered;
    std::size_t FMet = 0;  // items met in order
    std::string FName;     // the data file of the run being met
    std::int32_t FLastId = 0;
    std::unordered_set<std::string> FEnded;  // data files whose run has ended
    TFirstLines FLines;
};

// What OUT, a translation file about to be written over, holds that the new
// file may drop, met entry by entry as the new file is written: a
// translation the new file does not have (another, or none), a fuzzy mark
// it does not keep, notes it does not have, and the comments the PO reader
// passes over. Only entries with such work are held.
class TOutWork {
public:
    // Throws TError where OUT cannot be read as format (TFileError where
    // it cannot be read at all).
    void Read(const std::string& out, TFormat format)
    {
        TNullReporter quiet;
        FormatRow(format).read(out, quiet, [&](TUnit& unit) {
            if (unit.translation.empty() && unit.notes.empty() && !unit.fuzzy)
                return;
            std::uint8_t flags = 0;
            flags |= unit.translation.empty() ? 0 : kHasTranslation;
            flags |= unit.notes.empty() ? 0 : kHasNotes;
            flags |= unit.fuzzy ? kFuzzy : 0;
            FEntries.push_back({Key(unit.fileName, unit.id), Hash(unit.translation),
                                static_cast<std::uint32_t>(Hash(JoinNotes(unit.notes))), flags});
        });
        // Sorted, an item's second entry stands after its first, which alone
        // meets the new file's entry: no new file has the second.
        std::stable_sort(FEntries.begin(), FEntries.end(),
                         [](const TEntry& a, const TEntry& b) { return a.key < b.key; });
        FComments += CountUnreadComments(out, format);
    }

    // The new file's entry of an item.
    void Written(std::string_view fileName, std::int32_t id, std::string_view translation, std::string_view state,
                 std::span<const std::string> notes)
    {
        if (FEntries.empty())
            return;
        const std::uint64_t key = Key(fileName, id);
        const auto at = std::lower_bound(FEntries.begin(), FEntries.end(), key,
                                         [](const TEntry& e, std::uint64_t k) { return e.key < k; });
        if (at == FEntries.end() || at->key != key || (at->flags & kSeen) != 0)
            return;
        TEntry& e = *at;
        e.flags |= kSeen;
        if ((e.flags & kHasTranslation) != 0 && Hash(translation) != e.translation)
            ++FTranslations;
        else if ((e.flags & kFuzzy) != 0 && state != kStateNeedsReview)
            ++FComments;  // the same translation, no longer marked
        if ((e.flags & kHasNotes) != 0 && static_cast<std::uint32_t>(Hash(JoinNotes(notes))) != e.notes)
            ++FComments;
    }

    // Once the new file is written: what it drops (the entries it does not
    // have drop all they hold).
    std::size_t Translations() const
    {
        std::size_t n = FTranslations;
        for (const TEntry& e : FEntries)
            n += (e.flags & kSeen) == 0 && (e.flags & kHasTranslation) != 0;
        return n;
    }
    std::size_t Comments() const
    {
        std::size_t n = FComments;
        for (const TEntry& e : FEntries)
            if ((e.flags & kSeen) == 0)
                n += ((e.flags & kHasNotes) != 0) + ((e.flags & kFuzzy) != 0 && (e.flags & kHasTranslation) == 0);
        return n;
    }

private:
    enum : std::uint8_t { kHasTranslation = 1, kHasNotes = 2, kFuzzy = 4, kSeen = 8 };
    // 24 bytes an entry with work: a whole game's file of translations is
    // held in a few hundred megabytes at most. Identities and texts are
    // compared by their hashes.
    struct TEntry {
        std::uint64_t key, translation;
        std::uint32_t notes;
        std::uint8_t flags;
    };
    static std::uint64_t Hash(std::string_view text) { return std::hash<std::string_view>{}(text); }
    std::uint64_t Key(std::string_view fileName, std::int32_t id)
    {
        AssignItemIdentity(FKey, fileName, id);
        return Hash(FKey);
    }
    std::vector<TEntry> FEntries;  // by key, once read
    std::size_t FTranslations = 0, FComments = 0;
    std::string FKey;
};

// What a text holds that a translator's editor breaks (see
// HoldsGettextSeparator and HoldsOmegaTBreaker), found in one pass over it:
// only U+0004 and the lead bytes of the others need a look.
enum : unsigned { kGettextSeparator = 1, kOmegaTBreaker = 2 };
unsigned EditorBreakers(std::string_view text)
{
    using namespace bytescan;
    const char* const begin = text.data();
    const char* const end = begin + text.size();
    const auto marks = [](TBytes v) { return Or(Equal(v, 0x04), Or(Equal(v, 0xE2), Equal(v, 0xC2))); };
    const auto needs = [](unsigned char c) { return c == 0x04 || c == 0xE2 || c == 0xC2; };
    unsigned found = 0;
    for (const char* p = begin; found != (kGettextSeparator | kOmegaTBreaker) &&
                                (p = NextMarked(p, begin, end, marks, needs)) != end;
         ++p) {
        const std::string_view rest(p, static_cast<std::size_t>(end - p));
        if (*p == '\x04')
            found |= kGettextSeparator;
        else if (rest.starts_with("\xE2\x80\xA8") || rest.starts_with("\xE2\x80\xA9") || rest.starts_with("\xC2\x85"))
            found |= kOmegaTBreaker;
    }
    return found;
}

// Whether the user lets OUT go (kept as a dated copy) though it holds work.
bool MayReplace(const TConvertOptions& options, std::size_t translations, std::size_t comments)
{
    return options.replace || (options.askReplace && options.askReplace(translations, comments));
}

std::unique_ptr<TItemWriter> MakeWriter(TFormat format, std::string& out, const TWriteOptions& options)
{
    const auto writer = FormatRow(format).writer;
    if (!writer)
        throw TError(std::string("no writer for ") + FormatName(format) + " files");
    // Formats that keep notes for translators get each text's place in the
    // game too.
    if (format == TFormat::Po || format == TFormat::Pot || format == TFormat::Xliff)
        return std::make_unique<TContextWriter>(writer(out, options));
    return writer(out, options);
}

// What writing items into translation files finds on the way, reported once
// for all the files of a conversion.
struct TForeignNotes {
    explicit TForeignNotes(TRepeats repeats) : repeats(std::move(repeats)) {}
    TRepeats repeats;
    TPlaces repeated, gettextReserved, omegatBreakers;
    std::string oneRepeated;  // the line for a single repeated item
    std::size_t ordinal = 0;  // items looked at so far

    void Report(TReporter& reporter, TConvertResult& result) const
    {
        // One line however many: the item in full when it is one, else a
        // count with the first places.
        if (repeated.Count() == 1)
            reporter.Warn(oneRepeated);
        else if (repeated.Count() > 1)
            reporter.Warn(repeated.Line("items that appear again (only the first of each is written, as the import "
                                        "uses the first)"));
        result.gettextReserved = gettextReserved.Count();
        result.omegatBreakers = omegatBreakers.Count();
        if (gettextReserved.Count() > 0)
            reporter.Warn(gettextReserved.Line(kGettextReservedTexts));
        if (omegatBreakers.Count() > 0)
            reporter.Warn(omegatBreakers.Line(kOmegaTBreakingTexts));
    }
};

// The write options of a conversion into out; languageMissing tells whether
// out's format names a language that neither --language nor out's name gives.
TWriteOptions ForeignWriteOptions(const std::string& in, const std::string& out, const TConvertOptions& options,
                                  TConvertResult& result, bool& languageMissing)
{
    TWriteOptions write = options.write;
    const bool namesLanguage = FormatRow(options.to).namesLanguage;
    languageMissing =
        namesLanguage && write.targetLanguage.empty() && (write.targetLanguage = LanguageFromFileName(out)).empty();
    if (namesLanguage)
        result.language = write.targetLanguage;
    if (write.date.empty())
        write.date = PODateOf({in});
    return write;
}

// Over a translation file out: what it holds is looked at first, and the
// new file is put in place only when it drops none of it, or the user lets
// it go (the earlier file then kept as a dated copy, named in
// result.keptCopy); a copy kept goes again where the new file could not be
// put in place. write gets the guard, none where out holds no work.
void WriteKeeping(const std::string& out, const TConvertOptions& options, TConvertResult& result,
                  const std::function<void(TOutWork*)>& write)
{
    std::unique_ptr<TOutWork> guard;
    if (options.to != TFormat::Exchange && options.to != TFormat::Pot && FileExists(out)) {
        guard = std::make_unique<TOutWork>();
        try {
            guard->Read(out, options.to);
        } catch (const TFileError&) {
            throw;  // not there to be read (a folder, no access): the writing says it
        } catch (const TError& unreadable) {
            if (!MayReplace(options, 0, 0))
                throw TTranslationWorkError(out, unreadable, options.words.replace);
            result.keptCopy = KeepDatedCopy(out);
            guard.reset();
        }
    }
    try {
        write(guard.get());
        if (result.stopped && !result.keptCopy.empty()) {
            // Nothing replaced out: its copy is nobody's.
            RemoveFile(result.keptCopy);
            result.keptCopy.clear();
        }
    } catch (...) {
        if (!result.keptCopy.empty())
            RemoveFile(result.keptCopy);
        result.keptCopy.clear();
        throw;
    }
}

// Writes the items feed hands on, one at a time, into out, a PO, XLIFF or
// CSV file, replacing it atomically: an error midway leaves it as it was.
// Items from an exchange file (named by in) may repeat an identity: only the
// first is written. beforeRename runs just before the file is put in place;
// guard (see WriteKeeping) decides whether it may be. Returns the number of
// items written.
std::size_t WriteForeignFile(const std::string& in, bool fromExchange, const std::string& out,
                             const TConvertOptions& options, const TWriteOptions& writeOptions,
                             TConvertResult& result, TForeignNotes& notes,
                             const std::function<TReadEnd(const TItemSink&)>& feed,
                             const std::function<void()>& beforeRename, TOutWork* guard)
{
    const TFormat to = options.to;
    TWriteOptions write = writeOptions;
    std::size_t written = 0;
    std::string content;
    const TWriteEnd end = WriteFileUnlessStopped(out, [&](TOutputFile& file) {
        write.flush = [&](const std::string& part) { file.Write(part); };
        const std::unique_ptr<TItemWriter> writer = MakeWriter(to, content, write);
        const TReadEnd read = feed([&](const TItemView& item) {
            // An identity twice: the import takes the first item, so the
            // first is written; a PO with both would not even pass msgfmt.
            if (std::size_t first = 0;
                fromExchange && notes.repeats.Seen(item.fileName, item.id, item.line, first)) {
                ++result.duplicates;
                if (notes.repeated.Count() == 0)
                    notes.oneRepeated = EntryWhere(in, item.line, item.fileName, item.id) +
                                        " appears again (first on line " + std::to_string(first) +
                                        "); only the first is written, as the import uses the first";
                notes.repeated.Add(notes.ordinal++, Place(in, item.line, item.fileName, item.id) + " (first on line " +
                                                        std::to_string(first) + ")");
                return;
            }
            // Texts that a translator's editor breaks: gettext reserves U+0004
            // as its context separator (msgfmt refuses such an entry, though
            // glossmith-cli reads it back), and OmegaT writes a PO it cannot
            // read again around a line or paragraph separator or NEL.
            if (to == TFormat::Po || to == TFormat::Pot) {
                const auto place = [&] { return Place(in, item.line, item.fileName, item.id, 0); };
                const unsigned breakers = EditorBreakers(item.value) | EditorBreakers(item.translation);
                if ((breakers & kGettextSeparator) != 0)
                    notes.gettextReserved.Add(notes.ordinal, place());
                if ((breakers & kOmegaTBreaker) != 0)
                    notes.omegatBreakers.Add(notes.ordinal, place());
            }
            ++notes.ordinal;
            writer->Item(item.fileName, item.id, item.value, item.translation,
                         TReview{item.state, item.notes, std::nullopt});
            if (guard != nullptr)
                guard->Written(item.fileName, item.id, to == TFormat::Pot ? std::string_view() : item.translation,
                               item.state, item.notes);
            ++written;
        });
        if (read == TReadEnd::Stopped)
            return TWriteEnd::Stopped;
        writer->End();
        if (guard != nullptr) {
            const std::size_t translations = guard->Translations(), comments = guard->Comments();
            if (translations + comments > 0) {
                if (!MayReplace(options, translations, comments))
                    throw TTranslationWorkError(out, translations, comments, options.words.replace);
                result.keptCopy = KeepDatedCopy(out);
            }
        }
        file.Write(content);
        return TWriteEnd::Done;
    }, nullptr, beforeRename);
    result.stopped = end == TWriteEnd::Stopped;
    return written;
}

const char* const kNoLanguage = "no language given and none in the file name; the header names none "
                                "(give --language LANG)";

// The one file of a conversion out of the exchange file or into another
// translation file.
void WriteForeign(const std::string& in, bool fromExchange, const std::string& out, const TConvertOptions& options,
                  TReporter& reporter, TConvertResult& result, const std::function<TReadEnd(const TItemSink&)>& feed,
                  const std::function<void()>& beforeRename, TOutWork* guard)
{
    bool languageMissing = false;
    const TWriteOptions write = ForeignWriteOptions(in, out, options, result, languageMissing);
    TForeignNotes notes(TRepeats(fromExchange ? in : std::string(),
                                 [&options](std::string_view fileName) { return options.files.Contains(fileName); }));
    result.items = WriteForeignFile(in, fromExchange, out, options, write, result, notes,
                                    [&](const TItemSink& sink) {
                                        return feed([&](const TItemView& item) {
                                            if (options.files.Contains(item.fileName))
                                                sink(item);
                                        });
                                    }, beforeRename, guard);
    if (result.stopped)
        return;
    notes.Report(reporter, result);
    if (languageMissing)
        reporter.Warn(out + ": " + kNoLanguage);
}

// One file per data file below the folder out, named as the data file
// (PartFileName), from the exchange file in.
void WriteFolder(const std::string& in, const std::string& out, const TConvertOptions& options, TReporter& reporter,
                 TConvertResult& result)
{
    // What the files are made from must still be as read when each is put
    // in place.
    TReadFiles read;
    read.Note(in);
    TMyItems items;
    std::vector<std::size_t> lines;
    if (TExchangeReader(reporter, in).Load(items, &lines) == TReadEnd::Stopped) {
        result.stopped = true;
        return;
    }
    // The data files in the order of their first items, each with its items.
    std::vector<std::string> names;
    std::unordered_map<std::string, std::vector<std::size_t>> byName;
    items.ForEach([&](const TMyItem& item) {
        if (!options.files.Contains(item.ItemFileName()))
            return;
        const auto [at, added] = byName.try_emplace(item.ItemFileName());
        if (added)
            names.push_back(item.ItemFileName());
        at->second.push_back(item.Index());
    });
    if (names.empty())
        throw TError("no item of '" + in + "'" + (options.files.All() ? "" : " matches --files") +
                     "; nothing was written");
    // Every name is checked before anything is written; two data files that
    // would share a file (names differing in case only) are refused too.
    std::string folder = out;
    if (!platform::IsPathDelimiter(folder.back()))
        folder.push_back('/');
    std::vector<std::string> targets;
    std::unordered_map<std::string, std::string> claimed;
    for (const std::string& name : names) {
        targets.push_back(folder + PartFileName(name, options.to));
        const auto [at, added] = claimed.try_emplace(FoldFileName(targets.back()), name);
        if (!added)
            throw TError("items of '" + at->second + "' and of '" + name + "' would both go to '" + targets.back() +
                         "'; nothing was written");
    }
    bool languageMissing = false;
    const TWriteOptions write = ForeignWriteOptions(in, folder, options, result, languageMissing);
    // The items go by data file here, not in the file's order.
    TForeignNotes notes(TRepeats(std::string(), nullptr));
    result.items = 0;
    for (std::size_t i = 0; i < names.size(); ++i) {
        const std::string& target = targets[i];
        MakeFolders(target.substr(0, target.find_last_of("/\\") + 1));
        TConvertResult part;
        WriteKeeping(target, options, part, [&](TOutWork* guard) {
        result.items += WriteForeignFile(in, true, target, options, write, result, notes,
                                         [&](const TItemSink& sink) {
                                             for (const std::size_t index : byName[names[i]]) {
                                                 const TMyItem& item = *items.Items(index);
                                                 TItemView view;
                                                 view.fileName = item.ItemFileName();
                                                 view.id = item.ItemIDNum();
                                                 view.value = item.ItemValue();
                                                 view.translation = item.ItemTranslation();
                                                 view.line = lines[index];
                                                 view.state = item.ItemState();
                                                 view.notes = item.ItemNotes();
                                                 sink(view);
                                             }
                                             return TReadEnd::Done;
                                         }, [&] { read.Check("convert"); }, guard);
        });
        ++result.files;
        if (!part.keptCopy.empty())
            ++result.keptCopies;
    }
    notes.Report(reporter, result);
    if (languageMissing)
        reporter.Warn(folder + ": " + kNoLanguage);
}

}  // namespace

bool IsFolderOutput(const std::string& out)
{
    return !out.empty() && (platform::IsPathDelimiter(out.back()) || platform::IsFolder(out));
}

std::string PartFileName(std::string_view fileName, TFormat format)
{
    const auto refuse = [&](const std::string& why) {
        return TError("item file name '" + std::string(fileName) + "' " + why +
                      ", so it names no file inside the output folder; nothing was written");
    };
    if (fileName.find(':') != std::string_view::npos)
        throw refuse("holds a colon (a drive or a stream on Windows)");
    std::string path;
    std::size_t at = 0;
    while (at <= fileName.size()) {
        std::size_t end = at;
        while (end < fileName.size() && fileName[end] != '\\' && fileName[end] != '/')
            ++end;
        const std::string_view part = fileName.substr(at, end - at);
        if (part.empty())
            throw refuse("has an empty folder name (a leading, trailing or doubled separator)");
        if (part == "." || part == "..")
            throw refuse("has a part '" + std::string(part) + "'");
        if (!path.empty())
            path.push_back('/');
        path.append(part);
        at = end + 1;
    }
    // The data file's extension gives way to the format's.
    if (path.size() > 4 && FoldFileName(path.substr(path.size() - 4)) == ".std")
        path.resize(path.size() - 4);
    return path + "." + FormatExtension(format);
}

namespace {

std::string KeepsCopy(const std::string& words)
{
    return words.empty() ? std::string("the earlier file can be kept beside it as a dated .bak copy")
                         : words + " keeps the earlier one beside it as a dated .bak copy";
}

}  // namespace

TTranslationWorkError::TTranslationWorkError(const std::string& path, std::size_t translations,
                                             std::size_t comments, const std::string& replaceWords)
    : TError(path + " holds " + Counted(translations, "translation", "translations") + " and " +
             Counted(comments, "comment", "comments") + " that a new file would drop; nothing was changed: " +
             KeepsCopy(replaceWords)),
      FTranslations(translations), FComments(comments)
{
}

TTranslationWorkError::TTranslationWorkError(const std::string& path, const TError& unreadable,
                                             const std::string& replaceWords)
    : TError(path + " cannot be read (" + unreadable.what() +
             "), so it may hold translations and comments that a new file would drop; nothing was changed: " +
             KeepsCopy(replaceWords))
{
}

// What cannot be converted as asked, refused before anything is read.
void RefuseWhatCannotConvert(const std::string& in, const std::string& out, const TConvertOptions& options,
                              bool betweenExchangeFiles, bool folderIn)
{
    if (options.from == options.to && !betweenExchangeFiles)
        throw TError("nothing to convert: '" + in + "' and '" + out + "' are both " + FormatName(options.from) +
                     " files");
    if (!options.base.empty() && options.to != TFormat::Exchange)
        throw TError("a base exchange file is only used when converting into the exchange file");
    if (!options.conflicts.empty()) {
        if (options.to != TFormat::Exchange || options.from == TFormat::Exchange)
            throw TError(options.conflicts + ": conflicts are written only when a translation file is converted "
                                             "into an exchange file");
        const std::string& c = options.conflicts;
        if (c.size() < 3 || (c.compare(c.size() - 3, 3, ".po") != 0 && c.compare(c.size() - 3, 3, ".PO") != 0))
            throw TError(c + ": the conflicts are written as a gettext PO file; name one ending in .po");
        for (const std::string* other : {&in, &out, &options.base})
            if (!other->empty() && SameFile(c, *other))
                throw TError(c + ": the conversion reads or writes this file; name another file for the conflicts "
                                 "(nothing was changed)");
    }
    if (options.to == TFormat::Exchange && !options.files.All())
        throw TError("--files chooses the data files written into a translation file; a file converted back into "
                     "the exchange file changes only the data files it names, so give no --files there");
    // A folder as IN: its files of the format, read as one, in the order of
    // their paths, into the exchange file.
    if (folderIn && (options.from == TFormat::Exchange || options.to != TFormat::Exchange))
        throw TError("'" + in + "' is a folder: its translation files are read as one only when converted into an "
                     "exchange file (name one ending in .xml as OUT)");
}

// The conflicts file of a folder read as one may not stand inside it.
void RefuseConflictsInside(const std::string& in, const TConvertOptions& options)
{
    if (options.conflicts.empty())
        return;
    // Written there, it would be read with the folder's files next time.
    std::error_code error;
    const std::filesystem::path inside =
        std::filesystem::weakly_canonical(ToPath(options.conflicts), error)
            .lexically_relative(std::filesystem::weakly_canonical(ToPath(in), error));
    if (!inside.empty() && *inside.begin() != "..")
        throw TError(options.conflicts + ": the conflicts would be written inside '" + in +
                     "', whose files are read as one; name a file outside it (nothing was changed)");
}

// Into a translation file or into a new exchange file, from a file held as
// items: what ConvertFile does where no base exchange file is read beside it.
void ConvertHeld(const std::string& in, const std::vector<std::string>& inputs, const std::string& out,
                 const TConvertOptions& options, TReporter& reporter, TConvertResult& result,
                 const std::function<void()>& unchanged)
{
    TMyItems items;

    // The line (and in a spreadsheet's file the row) of the entry each item
    // was made from, 0: none yet. Only for the error about a second entry.
    // In a folder, the file of it too.
    TItemLines entryLines, entryRows, entryFiles;
    const auto secondEntry = [&](const TUnit& unit, std::size_t index) {
        const std::size_t file = entryFiles.Get(index);
        const std::string first = file == unit.file
                                      ? LineOrRow(entryLines.Get(index), entryRows.Get(index))
                                      : FilePlace(inputs[file], entryLines.Get(index), entryRows.Get(index));
        return TTranslationFileError::At(inputs[unit.file], unit.line, unit.row,
                                         "a second entry for item " + ItemIdentity(unit.fileName, unit.id) +
                                             " (the first is on " + first + ")");
    };
    if (options.from != TFormat::Exchange) {
        TPlaces fuzzy;
        ReadUnits(inputs, options.from, reporter, [&](TUnit& unit) {
            if (const TMyItem* first = items.GetByID(unit.fileName, unit.id))
                throw secondEntry(unit, first->Index());
            TMyItem* item = items.Add(unit.fileName, unit.id);
            entryLines.Set(item->Index(), unit.line);
            if (unit.file != 0)
                entryFiles.Set(item->Index(), unit.file);
            if (unit.row != 0)
                entryRows.Set(item->Index(), unit.row);
            if (unit.fuzzy)
                fuzzy.Add(item->Index(), Place(inputs[unit.file], unit.line, unit.fileName, unit.id, unit.row));
            item->SetItemValue(std::move(unit.value));
            // Not final: kept, as needing review (the import leaves it out).
            std::string state;
            std::vector<std::string> notes;
            TakeEntryReview(unit, std::string_view(), state, notes);
            item->SetItemState(std::move(state));
            item->SetItemNotes(std::move(notes));
            item->SetItemTranslation(std::move(unit.translation));
        });
        result.fuzzy = fuzzy.Count();
        if (fuzzy.Count() > 0)
            reporter.Warn(fuzzy.Line(kNotFinalEntries));
    }
    if (options.to != TFormat::Exchange) {
        WriteKeeping(out, options, result, [&](TOutWork* guard) { WriteForeign(in, false, out, options, reporter, result, [&](const TItemSink& sink) {
            items.ForEach([&](const TMyItem& item) {
                TItemView view;
                view.fileName = item.ItemFileName();
                view.id = item.ItemIDNum();
                view.value = item.ItemValue();
                view.translation = item.ItemTranslation();
                view.state = item.ItemState();
                view.notes = item.ItemNotes();
                sink(view);
            });
            return TReadEnd::Done;
        }, unchanged, guard); });
        return;
    }
    result.stopped = reporter.StopAsked() || SaveItemsToXML(items, reporter, out, unchanged) == TWriteEnd::Stopped;
    result.items = result.stopped ? 0 : items.Count();
}

TConvertResult ConvertFile(const std::string& in, const std::string& out, const TConvertOptions& options,
                           TReporter& reporter)
{
    const bool betweenExchangeFiles = options.from == TFormat::Exchange && options.to == TFormat::Exchange;
    // A folder as IN: its files of the format, read as one, in the order of
    // their paths, into the exchange file.
    const bool folderIn = platform::IsFolder(in);
    RefuseWhatCannotConvert(in, out, options, betweenExchangeFiles, folderIn);
    if (IsFolderOutput(out)) {
        if (options.from != TFormat::Exchange || options.to == TFormat::Exchange)
            throw TError("'" + out + "' is a folder: a folder takes one translation file per data file, written "
                         "from an exchange file (give --to FORMAT)");
        MakeFolders(out);
        // One writer of the folder's files at a time.
        const TLock lock = TLock::Folder(out, true);
        TConvertResult result;
        WriteFolder(in, out, options, reporter, result);
        return result;
    }
    const TLock lock = TLock::File(out);  // one writer of the output at a time
    // What the output is made from, and the output itself (an editor may
    // save either meanwhile), must still be as read when it is replaced.
    TFormat listed = options.from;
    const std::vector<std::string> inputs =
        folderIn ? TranslationFilesBelow(in, &options.from, listed) : std::vector<std::string>{in};
    if (folderIn)
        RefuseConflictsInside(in, options);
    TReadFiles read;
    for (const std::string& input : inputs)
        read.Note(input);
    read.Note(out);
    if (!options.base.empty())
        read.Note(options.base);
    const std::function<void()> unchanged = [&read] { read.Check("convert"); };

    TConvertResult result;
    if (betweenExchangeFiles && options.base.empty() && (!FileExists(out) || SameFile(in, out))) {
        // The way back to the writer's own layout after an XML tool rewrote
        // the file: every item as it is, in its order, written anew (into
        // the same file, replacing it atomically).
        TMyItems items;
        LoadItemsFromXML(items, reporter, in);
        result.stopped = reporter.StopAsked() || SaveItemsToXML(items, reporter, out, unchanged) == TWriteEnd::Stopped;
        result.items = result.stopped ? 0 : items.Count();
        return result;
    }
    if (options.from == TFormat::Exchange && !betweenExchangeFiles) {
        // An input that cannot be opened is named before the output is
        // touched; then the items go straight from the one to the other.
        { TInputFile probe(in); }
        WriteKeeping(out, options, result, [&](TOutWork* guard) {
            WriteForeign(in, true, out, options, reporter, result, [&](const TItemSink& sink) {
                // Read and decoded on a second thread while the items are written here.
                return TExchangeReader(reporter, in, {.ahead = true}).Read(sink);
            }, unchanged, guard);
        });
        return result;
    }

    if (options.to == TFormat::Exchange) {
        result.base = !options.base.empty() ? options.base : FileExists(out) ? out : std::string();
        if (!result.base.empty()) {
            ConvertIntoBase(in, inputs, out, options, reporter, result, unchanged);
            return result;
        }
    }
    ConvertHeld(in, inputs, out, options, reporter, result, unchanged);
    return result;
}

}  // namespace glossmith
