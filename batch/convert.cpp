#include "batch/convert.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <ctime>
#include <deque>
#include <functional>
#include <memory>
#include <unordered_map>
#include <unordered_set>

#include "formats/language.h"
#include "formats/registry.h"
#include "batch/convert_base.h"
#include "batch/convert_report.h"
#include "batch/review.h"
#include "batch/units.h"
#include "data/exchange.h"
#include "data/identity.h"
#include "support/fileio.h"
#include "support/lock.h"
#include "support/memory.h"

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
            const bool fuzzy = unit.fuzzy;
            if (unit.translation.empty() && unit.notes.empty() && !fuzzy)
                return;
            TEntry entry{Hash(unit.translation), Hash(JoinNotes(unit.notes)), !unit.translation.empty(),
                         !unit.notes.empty(), fuzzy};
            if (!FEntries.try_emplace(ItemIdentity(unit.fileName, unit.id), entry).second)
                Drop(entry);  // a second entry of an item: no new file has it
        });
        FComments += CountUnreadComments(out, format);
    }

    // The new file's entry of an item.
    void Written(std::string_view fileName, std::int32_t id, std::string_view translation, std::string_view state,
                 std::span<const std::string> notes)
    {
        if (FEntries.empty())
            return;
        AssignItemIdentity(FKey, fileName, id);
        const auto at = FEntries.find(FKey);
        if (at == FEntries.end())
            return;
        const TEntry& e = at->second;
        if (e.hasTranslation && Hash(translation) != e.translation)
            ++FTranslations;
        else if (e.fuzzy && state != kStateNeedsReview)
            ++FComments;  // the same translation, no longer marked
        if (e.hasNotes && Hash(JoinNotes(notes)) != e.notes)
            ++FComments;
        FEntries.erase(at);
    }

    // Once the new file is written: what it drops (the entries it does not
    // have drop all they hold).
    std::size_t Translations() const
    {
        std::size_t n = FTranslations;
        for (const auto& [key, e] : FEntries)
            n += e.hasTranslation;
        return n;
    }
    std::size_t Comments() const
    {
        std::size_t n = FComments;
        for (const auto& [key, e] : FEntries)
            n += e.hasNotes + (e.fuzzy && !e.hasTranslation);
        return n;
    }

private:
    struct TEntry {
        std::size_t translation, notes;  // hashes of the texts
        bool hasTranslation, hasNotes, fuzzy;
    };
    static std::size_t Hash(std::string_view text) { return std::hash<std::string_view>{}(text); }
    void Drop(const TEntry& e)
    {
        FTranslations += e.hasTranslation;
        FComments += e.hasNotes;
    }
    std::unordered_map<std::string, TEntry> FEntries;
    std::size_t FTranslations = 0, FComments = 0;
    std::string FKey;
};

// Whether the user lets OUT go (kept as a dated copy) though it holds work.
bool MayReplace(const TConvertOptions& options, std::size_t translations, std::size_t comments)
{
    return options.replace || (options.askReplace && options.askReplace(translations, comments));
}

std::unique_ptr<TItemWriter> MakeWriter(TFormat format, std::string& out, const TWriteOptions& options)
{
    if (const auto writer = FormatRow(format).writer)
        return writer(out, options);
    throw TError(std::string("no writer for ") + FormatName(format) + " files");
}

// Writes the items feed hands on, one at a time, into out, a PO, XLIFF or
// CSV file, replacing it atomically: an error midway leaves it as it was.
// Items from an exchange file (named by in) may repeat an identity: only the
// first is written.
// Where guard is given (OUT holds work), the new file is put in place only
// when it drops none of it, or the user lets it go: then the earlier file
// is kept as a dated copy first (named in result.keptCopy).
void WriteForeign(const std::string& in, bool fromExchange, const std::string& out, const TConvertOptions& options,
                  TReporter& reporter, TConvertResult& result, const std::function<void(const TItemSink&)>& feed,
                  TOutWork* guard)
{
    TWriteOptions write = options.write;
    const bool namesLanguage = FormatRow(options.to).namesLanguage;
    const bool languageMissing =
        namesLanguage && write.targetLanguage.empty() && (write.targetLanguage = LanguageFromFileName(out)).empty();
    if (namesLanguage)
        result.language = write.targetLanguage;
    if (write.date.empty())
        write.date = PODateNow();
    result.items = 0;

    std::string content;
    WriteFileAtomically(out, [&](TOutputFile& file) {
        write.flush = [&](const std::string& part) { file.Write(part); };
        const std::unique_ptr<TItemWriter> writer = MakeWriter(options.to, content, write);
        TFirstLines firstLines;
        feed([&](const TItemView& item) {
            // An identity twice: the import takes the first item, so the
            // first is written; a PO with both would not even pass msgfmt.
            if (std::size_t first = 0; fromExchange && firstLines.Seen(item.fileName, item.id, item.line, first)) {
                ++result.duplicates;
                reporter.Warn(EntryWhere(in, item.line, item.fileName, item.id) + " appears again (first on line " +
                              std::to_string(first) + "); only the first is written, as the import uses the first");
                return;
            }
            // gettext reserves U+0004 as its context separator: such an entry
            // comes back exactly here, but msgfmt refuses it. Say so.
            if ((options.to == TFormat::Po || options.to == TFormat::Pot) && (item.value.find('\x04') != std::string_view::npos ||
                                              item.translation.find('\x04') != std::string_view::npos)) {
                ++result.gettextReserved;
                reporter.Warn(out + ": item " + ItemIdentity(item.fileName, item.id) +
                              ": its text holds U+0004, which gettext tools refuse (glossmith-cli reads it back)");
            }
            writer->Item(item.fileName, item.id, item.value, item.translation,
                         TReview{item.state, item.notes, std::nullopt});
            if (guard != nullptr)
                guard->Written(item.fileName, item.id, options.to == TFormat::Pot ? std::string_view() : item.translation,
                               item.state, item.notes);
            ++result.items;
        });
        writer->End();
        if (guard != nullptr) {
            const std::size_t translations = guard->Translations(), comments = guard->Comments();
            if (translations + comments > 0) {
                if (!MayReplace(options, translations, comments))
                    throw TTranslationWorkError(out, translations, comments, options.words.replace);
                result.keptCopy = KeepDatedCopy(out);
            }
        }
        if (languageMissing)
            reporter.Warn(out + ": no language given and none in the file name; the header names none "
                                "(give --language LANG)");
        file.Write(content);
    });
}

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

TConvertResult ConvertFile(const std::string& in, const std::string& out, const TConvertOptions& options,
                           TReporter& reporter)
{
    if (options.from == options.to)
        throw TError("nothing to convert: '" + in + "' and '" + out + "' are both " + FormatName(options.from) +
                     " files");
    if (!options.base.empty() && options.to != TFormat::Exchange)
        throw TError("a base exchange file is only used when converting into the exchange file");
    const TLock lock = TLock::File(out);  // one writer of the output at a time

    TConvertResult result;
    // Over a translation file: what it holds is looked at first, and a copy
    // kept goes again where the new file could not be put in place.
    std::unique_ptr<TOutWork> guard;
    const auto writeKeeping = [&](const std::function<void()>& write) {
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
            write();
        } catch (...) {
            if (!result.keptCopy.empty())
                RemoveFile(result.keptCopy);
            result.keptCopy.clear();
            throw;
        }
    };
    if (options.from == TFormat::Exchange) {
        // An input that cannot be opened is named before the output is
        // touched; then the items go straight from the one to the other.
        { TInputFile probe(in); }
        writeKeeping([&] {
            WriteForeign(in, true, out, options, reporter, result,
                         [&](const TItemSink& sink) { ReadItemsFromXML(reporter, in, sink); }, guard.get());
        });
        return result;
    }

    TMyItems items;

    // The line (and in a spreadsheet's file the row) of the entry each item
    // was made from, 0: none yet. Only for the error about a second entry.
    TItemLines entryLines, entryRows;
    const auto secondEntry = [&](const TUnit& unit, std::size_t index) {
        return TTranslationFileError::At(in, unit.line, unit.row,
                                         "a second entry for item " + ItemIdentity(unit.fileName, unit.id) +
                                             " (the first is on " +
                                             LineOrRow(entryLines.Get(index), entryRows.Get(index)) + ")");
    };
    if (options.to == TFormat::Exchange) {
        result.base = !options.base.empty() ? options.base : FileExists(out) ? out : std::string();
        if (!result.base.empty()) {
            ConvertIntoBase(in, out, options, reporter, result);
            return result;
        }
    }
    if (options.from != TFormat::Exchange && result.base.empty()) {
        TPlaces fuzzy;
        ReadUnits(in, options.from, reporter, [&](TUnit& unit) {
            if (const TMyItem* first = items.GetByID(unit.fileName, unit.id))
                throw secondEntry(unit, first->Index());
            TMyItem* item = items.Add(unit.fileName, unit.id);
            entryLines.Set(item->Index(), unit.line);
            if (unit.row != 0)
                entryRows.Set(item->Index(), unit.row);
            if (unit.fuzzy)
                fuzzy.Add(item->Index(), Place(in, unit.line, unit.fileName, unit.id, unit.row));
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
        writeKeeping([&] { WriteForeign(in, false, out, options, reporter, result, [&](const TItemSink& sink) {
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
        }, guard.get()); });
        return result;
    }
    result.items = items.Count();
    SaveItemsToXML(items, reporter, out);
    return result;
}

}  // namespace glossmith
