// SPDX-License-Identifier: MIT
// The import command, and the sink that writes the new data files and puts
// them in place.
#include "batch/import.h"

#include <filesystem>
#include <set>
#include <utility>

#include "batch/discovery.h"
#include "support/errors.h"
#include "support/guard.h"
#include "support/lock.h"
#include "support/platform.h"

namespace glossmith {

void TWritingSink::Take(TReporter& reporter, const std::string& path, const std::string&, const TFileStamp& stamp,
                        std::string_view, std::string content)
{
    RemoveLeftovers(path);
    // The old version has been read for the last time: its pages in the
    // cache go now, so that the new version's take their memory instead
    // of fresh memory, which costs more on a large game.
    platform::ForgetCachedPages(path);
    // Made durable while the window paints: one flush can take a while
    // on a busy disk.
    std::string tran;
    RunBlocking(reporter, [&] { tran = WriteTranFile(path, content, &FFlusher); });
    FBuilt.push_back({std::move(tran), path, stamp});
}

void TWritingSink::Abandon() noexcept
{
    try {
        FFlusher.Wait();
    } catch (const TError&) {
        // Nothing of it is kept.
    }
    for (const TBuilt& b : FBuilt)
        RemoveFile(b.tran);
    FBuilt.clear();
}

void TWritingSink::Finish(TReporter& reporter, TFolderResult& result)
{
    // Every new version durable before any is put in place.
    try {
        RunBlocking(reporter, [&] { FFlusher.Wait(); });
    } catch (...) {
        Abandon();
        throw;
    }
    // The last moment a stop asked for takes effect: once the renames
    // have begun, they all end.
    try {
        reporter.ProcessEvents();
    } catch (...) {
        Abandon();
        throw;
    }
    if (reporter.StopAsked()) {
        Abandon();
        result.stopped = true;
        return;
    }
    for (const TBuilt& b : FBuilt)
        if (!StillTheSame(b.path, b.stamp)) {
            const std::string changed = b.path;
            Abandon();
            throw TFileError(changed, 0, "changed by another program while the import ran; nothing was changed");
        }
    TGuard reset([&] {
        reporter.SetPosition(TProgress::File, 0);
        reporter.ClearStatus();
    });
    reporter.BeginPhase(TPhase::ReplaceDataFiles);
    reporter.SetMax(TProgress::File, static_cast<long long>(FBuilt.size()));
    reporter.SetPosition(TProgress::File, 0);
    std::vector<std::string> folders;  // in the order of the data files, each once
    std::set<std::string> seen;
    for (const TBuilt& b : FBuilt) {
        reporter.SetStatus(b.path);
        if (!ReplaceDataFile(reporter, b.tran, b.path)) {
            ++result.failed;
            result.failedFiles.push_back(b.path);
        }
        std::string folder = FromPath(ToPath(b.tran).parent_path());
        if (seen.insert(folder).second)
            folders.push_back(std::move(folder));
        reporter.Step(TProgress::File);
        reporter.ProcessEvents();
    }
    FBuilt.clear();
    SyncFolders(reporter, folders);
}

// Flushes each folder a data file was replaced in; the ones that cannot be
// are one TNotDurableError, naming the first and counting the others.
void TWritingSink::SyncFolders(TReporter& reporter, const std::vector<std::string>& folders)
{
    std::vector<std::string> unflushed;
    std::string first;
    for (const std::string& folder : folders) {
        try {
            RunBlocking(reporter, [&] { SyncFolder(folder); });
        } catch (const TNotDurableError& e) {
            if (first.empty())
                first = e.what();
            unflushed.push_back(folder.empty() ? std::string(".") : folder);
        }
        reporter.ProcessEvents();
    }
    if (unflushed.size() == 1)
        throw TNotDurableError(first);
    if (!unflushed.empty()) {
        std::string also;
        for (std::size_t i = 1; i < unflushed.size() && i <= 5; ++i)
            also += (i == 1 ? "" : ", ") + unflushed[i];
        if (unflushed.size() > 6)
            also += ", and " + std::to_string(unflushed.size() - 6) + " more";
        throw TNotDurableError(first + "; the same for " + also);
    }
}

// The leftovers of killed runs beside the data file at path (beside the
// file it points to, for a link): its ".tran" files, and the one of
// earlier versions, menu.tran for menu.std. Each folder is listed once.
void TWritingSink::RemoveLeftovers(const std::string& path)
{
    const std::filesystem::path real = ToPath(platform::ResolveLinks(path));
    const std::string folder = FromPath(real.parent_path());
    auto [at, added] = FLeftovers.try_emplace(folder);
    if (added) {
        std::vector<platform::TFolderEntry> entries;
        platform::ListFolder(folder, entries);
        for (const platform::TFolderEntry& entry : entries)
            if (!entry.folder && entry.name.size() > 5 &&
                entry.name.compare(entry.name.size() - 5, 5, kTranExtension) == 0)
                at->second.push_back(entry.name);
    }
    const std::string name = FromPath(real.filename());
    const std::string earlier = FromPath(std::filesystem::path(real.filename()).replace_extension(kTranExtension));
    for (const std::string& candidate : at->second)
        if (IsTemporaryName(candidate, name, kTranExtension) || candidate == earlier)
            platform::RemoveLeftover(FromPath(real.parent_path() / ToPath(candidate)));
}

TFolderResult ImportCommand(TCommandState& state, TReporter& reporter, const std::string& root,
                            const std::string& xmlFile, const TImportOptions& options)
{
    TFolderResult result;
    RunCommandFrame(state, reporter, false, [&] {
        const TLock tree = TLock::Folder(root, true);
        TWritingSink sink;
        TImportWarnings warnings;
        TImportPlaces places;
        result = ImportFromExchange(*state.myCollection, reporter, root, xmlFile, sink, warnings, places,
                                    options.useFuzzy, options.partial);
        if (result.stopped) {
            sink.Abandon();
            return;
        }
        result.leftForReview = warnings.Count(TImportWarning::NeedsReview);
        for (const std::string& line : UnkeptLines(result))
            reporter.Warn(line);
        if (warnings.Any() || !result.unkept.empty()) {
            for (const std::string& line : WarningLines(warnings, places.Lookup(), xmlFile))
                reporter.Warn(line);
            if (options.strict && !warnings.AnyDisagreement() && !result.unkept.empty()) {
                sink.Abandon();
                throw TError("data files hold bytes the import does not keep (see the warnings); strict import: no "
                             "data file was changed");
            }
            if (options.strict && warnings.AnyDisagreement()) {
                sink.Abandon();
                throw TError(xmlFile + ": the exchange file and the data files disagree (see the warnings); "
                                       "strict import: no data file was changed");
            }
        }
        sink.Finish(reporter, result);
        if (result.stopped)
            return;
        reporter.Log("");
        reporter.Log(kRule);
        reporter.Log("Data files were updated.");
        if (const std::string left = LeftAsTheyAreLine(result.leftAsTheyAre, root); !left.empty())
            reporter.Log(left);
    });
    return result;
}

}  // namespace glossmith
