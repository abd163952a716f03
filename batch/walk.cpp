// SPDX-License-Identifier: MIT
#include "batch/walk.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <utility>

#include "batch/convert_report.h"
#include "batch/discovery.h"
#include "batch/tool_reports.h"
#include "support/errors.h"
#include "support/fileio.h"
#include "support/platform.h"

namespace glossmith {

struct TDataFileWalk::TNotes {
    TDiscoveryNotes notes;
};

TDataFileWalk::TDataFileWalk(TReporter& reporter, const std::string& root, const TFileScope* scope)
    : FReporter(reporter), FRoot(root), FNotes(std::make_unique<TNotes>())
{
    if (root.empty())
        return;  // Begin() refuses it
    FFolder = WithTrailingDelimiter(root);
    FindFilesByMask(FFolder + kDataFileMask, FPaths, flBuildFullPath | flRecursive, &FNotes->notes);
    if (scope == nullptr || scope->All())
        return;
    TFileScope seen = *scope;
    std::erase_if(FPaths, [&](const std::string& path) {
        const std::string name = RelativeName(FFolder, path);
        seen.Note(name);
        return !scope->Contains(name);
    });
    FUnmatched = seen.Unmatched();
}

TDataFileWalk::~TDataFileWalk()
{
    if (!FBegun)
        return;
    FReporter.SetPosition(TProgress::File, 0);
    FReporter.ClearStatus();
}

std::string TDataFileWalk::RelativeNameOf(std::size_t i) const
{
    return RelativeName(FFolder, FPaths[i]);
}

std::size_t TDataFileWalk::Begin()
{
    // An empty path would be taken for the top of the file system.
    if (FRoot.empty())
        throw TError("the folder to search is an empty path; name a folder (. for the current one)");
    FBegun = true;
    const TDiscoveryNotes& notes = FNotes->notes;
    // The exchange file separates folders with a backslash: a name holding
    // one would be mistaken for a folder and a file (a\b.std and a/b.std).
    if (!notes.backslashNames.empty())
        throw TFileError(notes.backslashNames.front() +
                         ": the name holds a backslash, which the exchange file uses between folders; rename it "
                         "(nothing was changed)");
    // The exchange file is UTF-8 XML 1.0: a name it cannot carry would be
    // exported to a file that the import, or any XML tool, then refuses.
    if (!notes.unfitNames.empty())
        throw TFileError(ShownName(notes.unfitNames.front().first) + ": " + notes.unfitNames.front().second +
                         "; rename it (nothing was changed)");
    if (!notes.unlistedFolders.empty() && notes.unlistedFolders.front().first == FFolder)
        throw TFileError(FRoot + ": cannot list the folder: " + notes.unlistedFolders.front().second);
    for (const auto& [path, why] : notes.unlistedFolders)
        FReporter.Warn(path + ": cannot list the folder (" + why + "); its data files were left out");
    for (const std::string& path : notes.specialFiles)
        FReporter.Warn(path + ": not a regular file (a FIFO, device or socket); it was not read");
    for (const auto& [path, first] : notes.repeatedFolders)
        FReporter.Warn(path + ": the same folder as " + first + " (through a link); its data files are taken once");
    for (const std::string& pattern : FUnmatched)
        FReporter.Warn("--files '" + pattern + "' matches no data file under " + FRoot);
    // Each kind of link in one line: the one link, or a count of them with
    // the first five.
    struct TLinks {
        std::vector<std::string> lines, places;
        void Add(std::string line, std::string place)
        {
            if (lines.empty())
                lines.push_back(std::move(line));
            places.push_back(std::move(place));
        }
        void Warn(TReporter& reporter, const std::string& several) const
        {
            if (places.size() == 1) {
                reporter.Warn(lines.front());
            } else if (!places.empty()) {
                std::string line = several + ": " + std::to_string(places.size()) + ", at ";
                const std::size_t n = std::min<std::size_t>(5, places.size());
                for (std::size_t i = 0; i < n; ++i)
                    line += (i == 0 ? "" : ", ") + places[i];
                if (places.size() > n)
                    line += ", and " + std::to_string(places.size() - n) + " more";
                reporter.Warn(line);
            }
        }
    } outFolders, outFiles, dangling, looping;
    for (const TDiscoveryNotes::TOutsideLink& link : notes.outsideLinks)
        (link.folder ? outFolders : outFiles)
            .Add(link.path + (link.folder ? ": a link to a folder outside ROOT (" + link.target +
                                                "); its data files are read and rebuilt there"
                                          : ": a link to a file outside ROOT (" + link.target +
                                                "); it is read and rebuilt there"),
                 link.path + " (" + link.target + ")");
    for (const auto& [path, error] : notes.brokenLinks) {
        const std::string shown = ShownName(path);
        if (error == ELOOP) {
            looping.Add(shown + ": a link that leads round in a loop of links; it was not read", shown);
        } else {
            const std::string target = ShownName(platform::ResolveLinks(path));
            dangling.Add(shown + ": a link to " + target + ", which does not exist; it was not read",
                         shown + " (" + target + ")");
        }
    }
    outFolders.Warn(FReporter, "links to folders outside ROOT, whose data files are read and rebuilt there");
    outFiles.Warn(FReporter, "links to files outside ROOT, which are read and rebuilt there");
    dangling.Warn(FReporter, "links named like data files whose target does not exist, which were not read");
    looping.Warn(FReporter, "links named like data files that lead round in a loop of links, which were not read");
    FReporter.SetMax(TProgress::File, static_cast<long long>(FPaths.size()));
    FReporter.SetPosition(TProgress::File, 0);
    return notes.unlistedFolders.size();
}

void TDataFileWalk::Visit(std::size_t i, const TPerDataFile& perFile)
{
    const std::string& path = FPaths[i];
    FReporter.SetStatus(path);
    perFile(path, RelativeName(FFolder, path));
    FReporter.Step(TProgress::File);
    FReporter.ProcessEvents();
}

void TDataFileWalk::Pass(std::size_t)
{
    FReporter.Step(TProgress::File);
}

std::size_t WalkDataFiles(TReporter& reporter, const std::string& root, const TPerDataFile& perFile,
                          const TFileScope* scope)
{
    TDataFileWalk walk(reporter, root, scope);
    const std::size_t unlisted = walk.Begin();
    for (std::size_t i = 0; i < walk.Count() && !reporter.StopAsked(); ++i)
        walk.Visit(i, perFile);
    return unlisted;
}

void ClaimTranFile(std::map<std::string, std::string>& claimed, const std::string& path)
{
    // Two data files that are one file (through a link, or where names ignore
    // case, menu.std and MENU.STD) would each replace it with their own new
    // version: refuse rather than let one overwrite the other's.
    std::vector<std::string> keys;
    if (TFileStamp stamp; platform::StampOf(path, stamp))
        keys.push_back(std::to_string(stamp.device) + ":" + std::to_string(stamp.file));
    std::string name = platform::ResolveLinks(path);
    if (platform::NamesIgnoreCase())
        for (char& c : name)
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
    keys.push_back(std::move(name));
    for (const std::string& key : keys)
        if (const auto [at, added] = claimed.try_emplace(key, path); !added)
            throw TFileError(path + ": another data file is rebuilt into the same file, " + at->second +
                             " (the two are one file); nothing was changed");
}

std::string WithTrailingDelimiter(const std::string& root)
{
    if (root.empty())
        return std::string(1, static_cast<char>(std::filesystem::path::preferred_separator));
    const char last = root.back();
    if (last == '/' || last == static_cast<char>(std::filesystem::path::preferred_separator))
        return root;
    return root + static_cast<char>(std::filesystem::path::preferred_separator);
}

std::string RelativeName(const std::string& root, const std::string& fullPath)
{
    // Only the leading root is removed; the same text further down stays.
    std::string name = fullPath.compare(0, root.size(), root) == 0 ? fullPath.substr(root.size()) : fullPath;
    for (char& c : name)
        if (c == '/')
            c = '\\';
    return name;
}

std::vector<std::string> UnkeptLines(const TFolderResult& result, std::size_t maxPlaces)
{
    const auto bytes = [](std::size_t n) { return Counted(n, "byte", "bytes"); };
    struct TKind {
        std::function<std::size_t(const TUnkeptBytes&)> amount;
        std::function<std::string(const TUnkeptBytes&)> one;     // the line for one data file, after its name
        std::string several;                                       // the line's head for several
        std::function<std::string(const TUnkeptBytes&)> detail;  // each one's amount, for several
    };
    const TKind kinds[] = {
        {[](const TUnkeptBytes& u) { return u.after; },
         [&](const TUnkeptBytes& u) { return bytes(u.after) + " after the string block, which the import does not keep"; },
         "bytes after the string block, which the import does not keep",
         [&](const TUnkeptBytes& u) { return bytes(u.after); }},
        {[](const TUnkeptBytes& u) { return u.between; },
         [&](const TUnkeptBytes& u) {
             return bytes(u.between) +
                    " between the texts of the string block, where no entry points, which the import does not keep";
         },
         "bytes between the texts of the string block, where no entry points, which the import does not keep",
         [&](const TUnkeptBytes& u) { return bytes(u.between); }},
        {[](const TUnkeptBytes& u) { return u.extraEntries; },
         [&](const TUnkeptBytes& u) {
             return Counted(u.extraEntries, "entry", "entries") + " beyond the " + std::to_string(u.count) +
                    " its header counts (" + bytes(u.extraBytes) + " with their texts), which the import does not keep";
         },
         "entries beyond those the header counts, which the import does not keep with their texts",
         [&](const TUnkeptBytes& u) {
             return Counted(u.extraEntries, "entry", "entries") + " beyond " + std::to_string(u.count) + ", " +
                    bytes(u.extraBytes);
         }},
        {[](const TUnkeptBytes& u) { return u.sharedEntries; },
         [](const TUnkeptBytes& u) {
             return Counted(u.sharedEntries, "entry", "entries") +
                    " whose text shares bytes with another entry's text, a sharing which the import does not keep "
                    "(it writes each text apart)";
         },
         "entries whose text shares bytes with another entry's text, a sharing which the import does not keep (it "
         "writes each text apart)",
         [](const TUnkeptBytes& u) { return Counted(u.sharedEntries, "entry", "entries"); }},
    };
    std::vector<std::string> lines;
    for (const TKind& kind : kinds) {
        std::vector<const std::pair<std::string, TUnkeptBytes>*> files;
        for (const auto& file : result.unkept)
            if (kind.amount(file.second) > 0)
                files.push_back(&file);
        if (files.empty())
            continue;
        if (files.size() == 1) {
            lines.push_back(files.front()->first + ": " + kind.one(files.front()->second));
            continue;
        }
        std::string line = kind.several + ", in " + std::to_string(files.size()) + " data files: ";
        const std::size_t n = std::min(maxPlaces, files.size());
        for (std::size_t i = 0; i < n; ++i)
            line += (i == 0 ? "" : ", ") + files[i]->first + " (" + kind.detail(files[i]->second) + ")";
        if (files.size() > n)
            line += ", and " + std::to_string(files.size() - n) + " more";
        lines.push_back(std::move(line));
    }
    return lines;
}

}  // namespace glossmith
