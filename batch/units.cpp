// SPDX-License-Identifier: MIT
#include "batch/units.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <filesystem>
#include <mutex>
#include <thread>

#include "formats/registry.h"
#include "support/errors.h"
#include "support/fileio.h"

namespace glossmith {

void ReadUnits(const std::string& path, TFormat format, TReporter& reporter, const TUnitSink& sink)
{
    FormatRow(format).read(path, reporter, sink);
}

void ReadUnits(const std::vector<std::string>& paths, TFormat format, TReporter& reporter, const TUnitSink& sink)
{
    for (std::size_t i = 0; i < paths.size(); ++i)
        FormatRow(format).read(paths[i], reporter, [&](TUnit& unit) {
            unit.file = i;
            sink(unit);
        });
}

std::vector<std::string> TranslationFilesBelow(const std::string& folder, const TFormat* format, TFormat& chosen)
{
    namespace fs = std::filesystem;
    struct TFound {
        std::string path;
        TFormat format;
    };
    std::vector<TFound> found;
    std::error_code error;
    fs::recursive_directory_iterator at(ToPath(folder), fs::directory_options::none, error), end;
    if (error)
        throw TFileError(folder, 0, "cannot list the folder: " + error.message());
    for (; at != end; at.increment(error)) {
        if (error)
            throw TFileError(FromPath(at->path()), 0, "cannot list the folder: " + error.message());
        const std::string name = FromPath(at->path().filename());
        // A repository's own (.git), an editor's backups and locks.
        if (!name.empty() && name.front() == '.') {
            if (at->is_directory(error))
                at.disable_recursion_pending();
            continue;
        }
        TFormat of;
        if (!at->is_regular_file(error) || !FormatFromFileName(FromPath(at->path()), of))
            continue;
        if (format != nullptr && of != *format)
            continue;  // templates beside PO files, say
        found.push_back({FromPath(at->path()), of});
    }
    if (found.empty())
        throw TFileError(folder, 0,
                         format != nullptr ? std::string("the folder holds no ") + FormatRow(*format).title +
                                                 " file (its files are read as one; .* names are left out)"
                                           : "the folder holds no translation file of a known extension (" +
                                                 FormatExtensionList() + ")");
    if (format == nullptr) {
        for (const TFound& f : found)
            if (f.format != found.front().format)
                throw TFileError(folder, 0,
                                 "the folder holds files of several formats (" + found.front().path + ": " +
                                     FormatRow(found.front().format).title + ", " + f.path + ": " +
                                     FormatRow(f.format).title + "); give --from for the ones to read");
        chosen = found.front().format;
    } else {
        chosen = *format;
    }
    std::vector<std::string> paths;
    paths.reserve(found.size());
    for (TFound& f : found)
        paths.push_back(std::move(f.path));
    std::sort(paths.begin(), paths.end());
    return paths;
}

std::vector<TUnit> ReadUnits(const std::string& path, TFormat format, TReporter& reporter)
{
    std::vector<TUnit> units;
    ReadUnits(path, format, reporter, [&](TUnit& unit) { units.push_back(std::move(unit)); });
    return units;
}

// The reading thread fills batches of units; the taking thread empties them
// and gives them back, so that their strings keep their room.
class TUnitsAhead::TShared {
public:
    static constexpr std::size_t kBatch = 1024;
    using TBatch = std::vector<TUnit>;

    // Counted in whole batches: 5000 units ahead give 4. The lower limit of 1 keeps a small bound
    // such as 500 from becoming 0, which would lift the bound.
    explicit TShared(std::size_t ahead) : FAhead(ahead == 0 ? 0 : std::max<std::size_t>(1, ahead / kBatch)) {}

    // Reading thread: a fresh or given-back batch to fill; false once the
    // taking thread has stopped.
    bool NextToFill(TBatch& batch)
    {
        std::unique_lock lock(FMutex);
        FRoom.wait(lock, [&] { return FStop || FAhead == 0 || FFull.size() < FAhead; });
        if (FStop)
            return false;
        batch.clear();
        if (!FEmpty.empty()) {
            batch = std::move(FEmpty.back());
            FEmpty.pop_back();
        }
        return true;
    }
    void Filled(TBatch batch, std::size_t count)
    {
        std::lock_guard lock(FMutex);
        FFull.push_back({std::move(batch), count});
        FReady.notify_one();
    }
    void Done(std::exception_ptr error)
    {
        std::lock_guard lock(FMutex);
        FDone = true;
        FError = error;
        FReady.notify_one();
    }
    bool Stopped() const { return FStop.load(std::memory_order_relaxed); }

    // Taking thread: the next filled batch; false once all are taken.
    bool NextToTake(TBatch& batch, std::size_t& count)
    {
        std::unique_lock lock(FMutex);
        FReady.wait(lock, [&] { return FDone || !FFull.empty(); });
        // The queue is emptied before the error is looked at, so units read before a failure still
        // come first.
        if (FFull.empty()) {
            if (FError)
                std::rethrow_exception(FError);
            return false;
        }
        batch = std::move(FFull.front().units);
        count = FFull.front().count;
        FFull.pop_front();
        FRoom.notify_one();
        return true;
    }
    void GiveBack(TBatch batch)
    {
        std::lock_guard lock(FMutex);
        FEmpty.push_back(std::move(batch));
    }
    void Stop()
    {
        std::lock_guard lock(FMutex);
        FStop = true;
        FRoom.notify_one();
    }

private:
    struct TFull {
        TBatch units;
        std::size_t count;
    };
    const std::size_t FAhead;  // batches that may wait; 0: any number
    std::mutex FMutex;
    std::condition_variable FReady, FRoom;
    std::deque<TFull> FFull;
    std::vector<TBatch> FEmpty;
    bool FDone = false;
    std::atomic<bool> FStop{false};  // the taking thread has ended
    std::exception_ptr FError;
};

namespace {

// The reading thread's reporter: the caller's, which also asks the reading
// to stop once nobody takes its units.
class TReadingReporter : public THeldLog {
public:
    TReadingReporter(TReporter& to, const std::function<bool()>& stopped) : THeldLog(to), FStopped(stopped)
    {
        Release();
    }

protected:
    bool DoStopAsked() const override { return FStopped() || THeldLog::DoStopAsked(); }

private:
    std::function<bool()> FStopped;
};

// Moves a unit into one of a batch: its texts change places with that
// one's, which the reader gets back empty (as from a sink that moves the
// unit out), so that no text is copied and both keep their room.
void MoveUnit(TUnit& to, TUnit& from)
{
    const auto take = [](std::string& a, std::string& b) {
        a.swap(b);
        b.clear();
    };
    take(to.fileName, from.fileName);
    to.id = from.id;
    take(to.value, from.value);
    take(to.translation, from.translation);
    to.fuzzy = from.fuzzy;
    to.line = from.line;
    to.file = from.file;
    to.row = from.row;
    take(to.state, from.state);
    to.stateGiven = from.stateGiven;
    to.notes.swap(from.notes);
    from.notes.clear();
    take(to.base, from.base);
}

}  // namespace

TUnitsAhead::TUnitsAhead(const std::string& path, TFormat format, TReporter& reporter, std::size_t ahead)
    : TUnitsAhead(std::vector<std::string>{path}, format, reporter, ahead)
{
}

TUnitsAhead::TUnitsAhead(std::vector<std::string> paths, TFormat format, TReporter& reporter, std::size_t ahead)
    : F(std::make_shared<TShared>(ahead))
{
    std::thread([shared = F, paths = std::move(paths), format, &reporter] {
        TShared::TBatch batch;
        std::size_t count = 0;
        // A reader that does not ask StopAsked() reads on to its end once
        // stopped, its units dropped.
        TReadingReporter reading(reporter, [&] { return shared->Stopped(); });
        try {
            ReadUnits(paths, format, reading, [&](TUnit& unit) {
                if (count == 0 && (shared->Stopped() || !shared->NextToFill(batch)))
                    return;
                if (batch.size() == count)
                    batch.emplace_back();
                MoveUnit(batch[count++], unit);
                if (count == TShared::kBatch) {
                    shared->Filled(std::move(batch), count);
                    count = 0;
                }
            });
            if (count > 0 && !shared->Stopped())
                shared->Filled(std::move(batch), count);
            shared->Done(nullptr);
        } catch (...) {
            if (count > 0 && !shared->Stopped())
                shared->Filled(std::move(batch), count);
            shared->Done(std::current_exception());
        }
    }).swap(FThread);
}

TUnitsAhead::~TUnitsAhead()
{
    // Must come before the join: a reader waiting for room would otherwise never wake. The reading
    // ends when it next asks for a batch.
    F->Stop();
    if (FThread.joinable())
        FThread.join();
}

TUnit* TUnitsAhead::Next()
{
    if (FTaken == FCount) {
        if (FEnd)
            return nullptr;
        if (FCount > 0)
            F->GiveBack(std::move(FBatch));
        FCount = FTaken = 0;
        if (!F->NextToTake(FBatch, FCount)) {
            FEnd = true;
            return nullptr;
        }
    }
    if (FTaken + 1 < FCount) {
        const TUnit& ahead = FBatch[FTaken + 1];
        __builtin_prefetch(ahead.fileName.data());
        __builtin_prefetch(ahead.value.data());
        __builtin_prefetch(ahead.translation.data());
        __builtin_prefetch(ahead.base.data());
    }
    return &FBatch[FTaken++];
}

void TUnitsAhead::Take(const TUnitSink& sink)
{
    while (TUnit* unit = Next())
        sink(*unit);
}

}  // namespace glossmith
