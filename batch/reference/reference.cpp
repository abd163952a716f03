// SPDX-License-Identifier: MIT
#include "batch/reference/reference.h"

#include <algorithm>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "support/guard.h"

namespace glossmith {

std::string RebuildDataFile(TMyItems& items, TReporter& reporter, const std::string& fullPath,
                            const std::string& relativeName)
{
    TRebuiltDataFile rebuilt;
    if (!RebuildDataFileContent(items, reporter, fullPath, relativeName, rebuilt))
        return std::string();
    return WriteTranFile(fullPath, rebuilt.content);
}

TFolderResult ExportFolder(TMyItems& items, TReporter& reporter, const std::string& root)
{
    TFolderResult result;
    reporter.BeginPhase(TPhase::ReadDataFiles);
    result.unlisted = WalkDataFiles(reporter, root, [&](const std::string& path, const std::string& relativeName) {
        ++result.files;
        TUnkeptBytes unkept;
        if (!ReadDataFile(items, reporter, path, relativeName, &unkept)) {
            ++result.failed;
            result.failedFiles.push_back(path);
        }
        result.NoteUnkept(relativeName, unkept);
    });
    return result;
}

TFolderResult ImportFolder(TMyItems& items, TReporter& reporter, const std::string& root, TImportWarnings* warnings)
{
    TWritingSink sink;
    TFolderResult result = ImportWalk(items, reporter, root, sink, warnings);
    sink.Finish(reporter, result);
    return result;
}

std::vector<std::string> WarningLines(const TImportWarnings& warnings, const TMyItems& items,
                                      const std::string& xmlFile, std::size_t maxPlaces)
{
    return WarningLines(warnings, [&items](std::size_t index) {
        const TMyItem& item = *items.Items(index);
        return TItemPlace{item.ItemFileName(), item.ItemIDNum()};
    }, xmlFile, maxPlaces);
}

void MergeTranslations(TMyItems& target, const TMyItems& source, TReporter& reporter, bool clearUntranslated)
{
    TGuard reset([&] {
        reporter.ClearStatus();
        reporter.SetPosition(TProgress::Item, 0);
    });
    reporter.SetStatus("Translating...");
    reporter.SetMax(TProgress::Item, static_cast<long long>(target.Count()));
    reporter.SetPosition(TProgress::Item, 0);

    // The first source item of each text wins, as a scan from the start would,
    // but where a source item of the target item's identity and text has a
    // translation of its own, other than that first one (a deliberate second
    // translation), that one.
    std::unordered_map<std::string_view, std::string_view> first;
    source.ForEach([&](const TMyItem& item) { first.try_emplace(item.ItemValue(), item.ItemTranslation()); });
    std::unordered_map<std::string, std::pair<std::string_view, std::string_view>> own;
    const auto key = [](const TMyItem& item) {
        std::string k(item.ItemFileName());
        k.push_back('\0');
        return k + std::to_string(item.ItemIDNum());
    };
    source.ForEach([&](const TMyItem& item) {
        if (const auto found = first.find(item.ItemValue());
            !item.ItemTranslation().empty() && found != first.end() && found->second != item.ItemTranslation())
            own.try_emplace(key(item), item.ItemValue(), item.ItemTranslation());
    });

    for (std::size_t i = 0; i < target.Count(); ++i) {
        TMyItem* item = target.Items(i);
        if (const auto at = first.find(item->ItemValue()); at != first.end()) {
            std::string_view found = at->second;
            if (!own.empty())
                if (const auto mine = own.find(key(*item)); mine != own.end() && mine->second.first == item->ItemValue())
                    found = mine->second.second;
            // A blank never erases a translation.
            if (!found.empty() || clearUntranslated)
                item->SetItemTranslation(std::string(found));
        }
        reporter.Step(TProgress::Item);
        reporter.ProcessEvents();
    }
}

TCheckSummary CheckUnits(const std::vector<TUnit>& units, const std::string& path, const TCheckOptions& options,
                         const std::function<void(const std::string& line)>& report)
{
    TChecker checker(path, options);
    for (const TUnit& unit : units)
        checker.Add(unit);
    std::string text;
    return checker.Finish([&](std::string_view line) { report(text.assign(line)); },
                          [&](const TUnitSink& sink) {
                              TUnit copy;
                              for (const TUnit& unit : units)
                                  sink(copy = unit);
                          });
}

TStats CountUnits(const std::vector<TUnit>& units)
{
    TStatsCounter counter;
    for (const TUnit& unit : units)
        counter.Add(unit);
    return counter.Stats();
}

std::string FormatGrowth(const std::vector<TUnit>& units, std::size_t top)
{
    TGrowth growth(top);
    for (const TUnit& unit : units)
        growth.Add(unit);
    return growth.Format();
}

}  // namespace glossmith
