// SPDX-License-Identifier: MIT
#include "batch/export.h"

#include <atomic>
#include <exception>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "batch/carry.h"
#include "batch/convert_report.h"
#include "batch/tool_reports.h"
#include "data/datafile.h"
#include "data/exchange.h"
#include "support/fileio.h"
#include "support/lock.h"
#include "support/platform.h"

namespace glossmith {

TFolderResult ExportFolderToXML(TMyItems& items, TReporter& reporter, const std::string& root,
                                const std::string& xmlFile, const TExportItemHook& hook,
                                const TBeforeReplace& beforeReplace, const std::function<void()>& beforeRename,
                                const TFileScope* scope)
{
    TFolderResult result;
    const auto readFile = [&](const std::string& path, const std::string& relativeName) {
        ++result.files;
        items.Truncate(0);
        TUnkeptBytes unkept;
        if (!ReadDataFile(items, reporter, path, relativeName, &unkept)) {
            ++result.failed;
            result.failedFiles.push_back(path);
        }
        result.NoteUnkept(relativeName, unkept);
        if (hook)
            for (std::size_t i = 0; i < items.Count(); ++i)
                hook(*items.Items(i));
    };
    // Whether the exchange file could be created: when it cannot, the data
    // files are still read and logged as they always were, and the error
    // comes where the whole file would have been written.
    bool opened = false;
    reporter.BeginPhase(TPhase::ReadDataFiles);
    try {
        const TWriteEnd end = WriteFileUnlessStopped(xmlFile, [&](TOutputFile& out) {
            opened = true;
            TExchangeWriter writer(out);
            result.unlisted = WalkDataFiles(reporter, root, [&](const std::string& path, const std::string& relativeName) {
                if (!hook) {
                    // Straight from the file's bytes to the exchange file.
                    ++result.files;
                    TUnkeptBytes unkept;
                    if (!ReadDataFile(reporter, path, relativeName, [&](std::int32_t n, std::string_view text) {
                            writer.Add(relativeName, n, text, std::string_view());
                        }, &unkept)) {
                        ++result.failed;
                        result.failedFiles.push_back(path);
                    }
                    result.NoteUnkept(relativeName, unkept);
                    return;
                }
                readFile(path, relativeName);
                for (std::size_t i = 0; i < items.Count(); ++i) {
                    const TMyItem& item = *items.Items(i);
                    writer.Add(item.ItemFileName(), item.ItemIDNum(), item.ItemValue(), item.ItemTranslation(),
                               item.ItemState(), item.ItemNotes());
                }
                items.Truncate(0);
            }, scope);
            if (reporter.StopAsked())
                return TWriteEnd::Stopped;
            if (beforeReplace)
                beforeReplace(result);
            reporter.BeginPhase(TPhase::WriteExchange, xmlFile);
            reporter.ProcessEvents();  // the window shows the phase before the file is made durable
            if (reporter.StopAsked())
                return TWriteEnd::Stopped;
            // What is left: the end of the document, made durable, and the rename.
            TGuard reset([&] { reporter.ClearStatus(); });
            reporter.SetStatus(exchange_detail::kStatusSave);
            writer.Finish();
            return TWriteEnd::Done;
        }, &reporter, beforeRename);
        result.stopped = end == TWriteEnd::Stopped;
    } catch (...) {
        items.Truncate(0);
        if (opened)
            throw;
        const std::exception_ptr error = std::current_exception();
        WalkDataFiles(reporter, root, readFile, scope);
        items.Truncate(0);
        if (reporter.StopAsked()) {
            result.stopped = true;
            return result;
        }
        if (beforeReplace)
            beforeReplace(result);
        std::rethrow_exception(error);
    }
    return result;
}

std::size_t CountTranslations(const std::string& xmlFile, TReporter* events, bool inHalves)
{
    if (!FileExists(xmlFile))
        return 0;
    TNullReporter none;
    TEventsOnly quiet(events != nullptr ? *events : none);
    // A whole game's file is read in two halves at once where it can be.
    std::size_t first = 0, second = 0;
    TExchangeReader reader(quiet, xmlFile, {.lines = false, .itemCount = kUncounted});
    if (inHalves && reader.ReadHalves([&](const TItemView& item) { first += !item.translation.empty(); },
                                      [&](const TItemView& item) { second += !item.translation.empty(); }) >= 0)
        return first + second;
    std::size_t count = 0;
    reader.Read([&](const TItemView& item) { count += !item.translation.empty(); });
    return count;
}

namespace {

// The count of an earlier exchange file's translations, made on a thread of
// its own while the export reads the data files. Ending it early (the
// destructor) stops the reading.
class TCountBeside {
public:
    explicit TCountBeside(const std::string& xmlFile) : FThread([this, xmlFile] { Run(xmlFile); }) {}
    ~TCountBeside()
    {
        FStop = true;
        if (FThread.joinable())
            FThread.join();
    }
    TCountBeside(const TCountBeside&) = delete;
    TCountBeside& operator=(const TCountBeside&) = delete;

    // The count is made (or the reading failed): Get() does not wait.
    bool Done() const { return FDone.load(std::memory_order_acquire); }
    // Waits for the count; throws what reading the file threw.
    std::size_t Get()
    {
        if (FThread.joinable())
            FThread.join();
        if (FError)
            std::rethrow_exception(FError);
        return FCount;
    }

private:
    // Ends the reading when the export ends first.
    class TWatch : public TNullReporter {
    public:
        explicit TWatch(const std::atomic<bool>& stop) : FStop(stop) {}

    protected:
        bool DoStopAsked() const override { return FStop.load(std::memory_order_relaxed); }

    private:
        const std::atomic<bool>& FStop;
    };

    void Run(const std::string& xmlFile)
    {
        try {
            // In one piece: the export keeps the other core busy.
            TWatch watch(FStop);
            FCount = CountTranslations(xmlFile, &watch, false);
            // A file with nothing to keep is replaced when the export ends:
            // its cached pages go now, beside the export, rather than in
            // the replacing, which the export waits for. A count stopped
            // midway is nobody's.
            if (FCount == 0 && !watch.StopAsked())
                platform::ForgetCachedPages(xmlFile);
        } catch (...) {
            FError = std::current_exception();
        }
        FDone.store(true, std::memory_order_release);
    }

    std::atomic<bool> FStop{false}, FDone{false};
    std::size_t FCount = 0;
    std::exception_ptr FError;
    std::thread FThread;  // last: it starts once the rest is made
};

// The export's reporter while that count is made: its lines are held, and
// poll runs whenever the export lets events through, to settle the count as
// soon as it is done.
class TExportBesideCount : public THeldLog {
public:
    TExportBesideCount(TReporter& to, std::function<void()> poll) : THeldLog(to), FPoll(std::move(poll)) {}

protected:
    void DoProcessEvents() override
    {
        THeldLog::DoProcessEvents();
        FPoll();
    }

private:
    std::function<void()> FPoll;
};

std::string Translations(std::size_t n)
{
    return std::to_string(n) + (n == 1 ? " translation" : " translations");
}

}  // namespace

TExistingTranslationsError::TExistingTranslationsError(const std::string& xmlFile, std::size_t count)
    : TError(xmlFile, 0,
             "the file holds " + Translations(count) +
                 ", which a new export would drop; nothing was changed: carry them over into the new export, or "
                 "replace the file keeping the earlier one beside it as a dated copy"),
      FCount(count)
{
}

TExistingTranslationsError::TExistingTranslationsError(const std::string& xmlFile, const TError& unreadable)
    : TError(xmlFile, 0,
             std::string("the file cannot be read as an exchange file (") + unreadable.what() +
                 "), so it may hold translations that a new export would drop; nothing was changed: replace the file "
                 "keeping the earlier one beside it as a dated copy"),
      FReason(unreadable.what())
{
}

namespace {

// What the export does with the earlier exchange file at xmlFile, settled
// before anything is written: its translations are counted while the data
// files are read (a refusal, or a dated copy kept), or carried over into
// the new export. What the count decides comes before anything the export
// says: its log lines wait for it.
class TEarlierFile {
public:
    TEarlierFile(TReporter& reporter, const std::string& xmlFile, TExistingTranslations existing)
        : FXmlFile(xmlFile), FExisting(existing), FHeld(reporter, [this] {
              if (FCounting && FCounting->Done())
                  Settle();  // a refusal ends the export here
          })
    {
        if (FileExists(xmlFile)) {
            switch (existing) {
            case TExistingTranslations::Refuse:
            case TExistingTranslations::Replace:
                FCounting.emplace(xmlFile);
                break;
            case TExistingTranslations::Carry:
                try {
                    // Its tables of a whole game's translations take seconds
                    // to build (and to free, below): the window paints meanwhile.
                    RunBlocking(reporter, [&] { FCarry = std::make_unique<TCarryOver>(xmlFile); });
                } catch (const TError& e) {
                    throw TExistingTranslationsError(xmlFile, e);
                }
                if (FCarry->Translations() == 0)
                    FCarry.reset();
                break;
            }
        }
        if (!FCounting)
            FHeld.Release();
    }

    // What the export reports through.
    TReporter& Reporter() { return FHeld; }
    // The earlier translations to carry over; null when there are none.
    TCarryOver* Carry() const { return FCarry.get(); }
    void KeepCopy() { FKeepCopy = true; }
    bool KeepsCopy() const { return FKeepCopy; }

    // Settles what the count decides. A refusal, once found, is given again
    // by every later call: where it was thrown inside a step that lets no
    // error through (a stop asked for meanwhile is taken that way), the next
    // call ends the export all the same, before anything is replaced.
    void Settle()
    {
        if (FRefusal)
            std::rethrow_exception(FRefusal);
        if (!FCounting)
            return;
        const bool refuse = FExisting == TExistingTranslations::Refuse;
        std::size_t count = 0;
        bool unreadable = false;
        try {
            count = FCounting->Get();
        } catch (const TError& e) {
            unreadable = true;  // it may hold translations all the same
            if (refuse)
                FRefusal = std::make_exception_ptr(TExistingTranslationsError(FXmlFile, e));
        }
        FCounting.reset();
        if (refuse && !FRefusal && count > 0)
            FRefusal = std::make_exception_ptr(TExistingTranslationsError(FXmlFile, count));
        if (FRefusal)
            std::rethrow_exception(FRefusal);
        FKeepCopy = unreadable || count > 0;
        FHeld.Release();
    }

    // Stopped: the count ends, and the log shows how far the export came.
    void Stop()
    {
        FCounting.reset();
        FHeld.Release();
    }

    // The earlier translations go, while the window paints.
    void ReleaseCarry(TReporter& reporter)
    {
        RunBlocking(reporter, [&] { FCarry.reset(); });
    }

private:
    const std::string& FXmlFile;
    const TExistingTranslations FExisting;
    std::unique_ptr<TCarryOver> FCarry;
    bool FKeepCopy = false;
    std::optional<TCountBeside> FCounting;
    TExportBesideCount FHeld;
    std::exception_ptr FRefusal;
};

// Each item is written as its data file is read, with the translation
// carried over; none without carry.
TExportItemHook CarryHook(TCarryOver* carry)
{
    if (carry == nullptr)
        return {};
    return [carry](TMyItem& item) {
        item.SetItemTranslation(carry->Take(item.ItemFileName(), item.ItemIDNum(), item.ItemValue()));
        // The review state and notes go with the translation.
        if (!carry->TakenState().empty())
            item.SetItemState(carry->TakenState());
        if (!carry->TakenNotes().empty())
            item.SetItemNotes(carry->TakenNotes());
    };
}

// Ends the export before the file is put in place when it found no data
// file, and, when strict, where a data file holds bytes the import would not
// keep; warns of those bytes either way.
void RefuseWhatTheWalkFound(TReporter& reporter, const TFolderResult& walked, const std::string& root,
                            const std::string& xmlFile, const TExportOptions& options)
{
    if (walked.files == 0)
        throw TError("no data file (" + std::string(kDataFileMask) + ") under " + root +
                     (options.files.All() ? "" : " matches --files") + "; " +
                     (FileExists(xmlFile) ? "'" + xmlFile + "' was left as it was" : "nothing was written"));
    for (const std::string& line : UnkeptLines(walked))
        reporter.Warn(line);
    if (options.strict && !walked.unkept.empty())
        throw TError("data files hold bytes the import would not keep (see the warnings); strict "
                     "export: " +
                     (FileExists(xmlFile) ? "'" + xmlFile + "' was left as it was" : "nothing was written"));
}

// What carrying the earlier translations over came to: two closing lines,
// and warnings of the texts an XML tool rewrote and of the translations
// that found no item. Returns true when some found none (the earlier file
// is then kept).
bool SummarizeCarry(TReporter& reporter, TCarryOver& carry, const std::string& xmlFile,
                    std::vector<std::string>& closing)
{
    TCarryOver::TSummary summary;
    RunBlocking(reporter, [&] { summary = carry.Summary(); });
    closing.push_back("Translations carried over from the earlier '" + xmlFile + "', which held " +
                      std::to_string(summary.translations) + ": " + std::to_string(summary.carried) +
                      (summary.carried == 1 ? " item" : " items") + " of the new export took one");
    closing.push_back("Of these, " + std::to_string(summary.own) + " kept their own (same item, same "
                      "text), " + std::to_string(summary.followed) + " followed their text to another "
                      "place in its data file, " + std::to_string(summary.sameText) + " took the "
                      "translation of the same text at another item; " +
                      Counted(summary.keptUntranslated, "untranslated item whose text did not change "
                              "stayed", "untranslated items whose text did not change stayed") +
                      " untranslated");
    if (summary.rewritten.Count() > 0)
        reporter.Warn(summary.rewritten.Line(
            "items of the new export whose text differs from one of the earlier '" + xmlFile +
            "' only in its line ends or indentation, as an XML tool rewrites them, and which took "
            "its translation all the same"));
    if (summary.unplaced == 0)
        return false;
    reporter.Warn(std::to_string(summary.unplaced) + " of the " + Translations(summary.translations) +
                  " in the earlier '" + xmlFile + "' found no item with their text in the new export, the first " +
                  summary.firstUnplaced + " (line " + std::to_string(summary.firstUnplacedLine) +
                  "); the earlier file is kept");
    return true;
}

}  // namespace

TFolderResult ExportCommand(TCommandState& state, TReporter& reporter, const std::string& root,
                            const std::string& xmlFile, const TExportOptions& options)
{
    CheckCanWriteIn(xmlFile);  // before a whole game is read for nothing
    TFolderResult result;
    RunCommandFrame(state, reporter, false, [&] {
        // Others may read ROOT meanwhile, no one may rebuild it; the file is ours.
        const TLock tree = TLock::Folder(root, false);
        const TLock file = TLock::File(xmlFile);
        // The earlier file (or that there was none) as it was before it was
        // read: an editor's save meanwhile is not replaced.
        TReadFiles read;
        read.Note(xmlFile);
        TEarlierFile earlier(reporter, xmlFile, options.existing);
        std::vector<std::string> closing;
        std::string copy;
        try {
            result = ExportFolderToXML(*state.myCollection, earlier.Reporter(), root, xmlFile,
                                       CarryHook(earlier.Carry()), [&](const TFolderResult& walked) {
                earlier.Settle();
                RefuseWhatTheWalkFound(reporter, walked, root, xmlFile, options);
                if (earlier.Carry() != nullptr && SummarizeCarry(reporter, *earlier.Carry(), xmlFile, closing))
                    earlier.KeepCopy();
                if (earlier.KeepsCopy())
                    RunBlocking(reporter, [&] { copy = KeepDatedCopy(xmlFile); });
            }, [&] { read.Check("export"); }, &options.files);
        } catch (const TError&) {
            if (!copy.empty())
                RemoveFile(copy);  // the earlier file is still in its place
            // What the count decides comes first, as when it was made first.
            earlier.Settle();
            throw;
        } catch (...) {
            if (!copy.empty())
                RemoveFile(copy);
            earlier.Stop();  // not an error of the files (a reporter's own throw): the log shows how far it came
            throw;
        }
        if (result.stopped) {
            if (!copy.empty())
                RemoveFile(copy);
            earlier.Stop();  // the log shows how far the export came
            return;
        }
        earlier.ReleaseCarry(reporter);
        if (!copy.empty())
            closing.push_back("The earlier file was kept as '" + copy + "'");
        reporter.Log("");
        reporter.Log(kRule);
        reporter.Log("Text items were exported to file '" + xmlFile + "'");
        for (const std::string& line : closing)
            reporter.Log(line);
    });
    return result;
}

}  // namespace glossmith
