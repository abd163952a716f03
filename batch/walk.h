// SPDX-License-Identifier: MIT
// Finding and walking the data files below a folder, for the export and the
// import, and what such a walk found.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "data/datafile.h"
#include "data/filescope.h"
#include "support/report.h"

namespace glossmith {

inline constexpr const char* kDataFileMask = "*.std";

// root with a trailing path delimiter.
std::string WithTrailingDelimiter(const std::string& root);

// The data file's path below root (which ends with a delimiter), with
// backslashes between its parts on every platform: text\menu.std.
std::string RelativeName(const std::string& root, const std::string& fullPath);

// The folder walk of the export and the import: every data file below root,
// in discovery order, shown in the status label and counted on the file
// progress; both are reset when the walk ends. A name below root holding a
// backslash is an error before the first data file; a folder reached again
// through a link is walked once and warned about, and so are a FIFO, device
// or socket with a data file's name (not read) and a folder below root that
// cannot be listed. A root that cannot be listed is an error. Returns the
// number of folders that could not be listed. Where the reporter's
// StopAsked() says so after a data file, the walk ends there; the caller
// asks StopAsked() again to tell.
using TPerDataFile = std::function<void(const std::string& path, const std::string& relativeName)>;
std::size_t WalkDataFiles(TReporter& reporter, const std::string& root, const TPerDataFile& perFile,
                          const TFileScope* scope = nullptr);

// The same walk in steps, for work that needs the list before the first data
// file (the import, to match it with the exchange file): the data files are
// listed when it is made, without a word; Begin() says what the listing met
// and fails where WalkDataFiles would, then Visit() each data file in order.
// The status and the file progress are reset when it is destroyed.
class TDataFileWalk {
public:
    // scope, when given and not All(), keeps only the data files it contains.
    TDataFileWalk(TReporter& reporter, const std::string& root, const TFileScope* scope = nullptr);
    ~TDataFileWalk();
    TDataFileWalk(const TDataFileWalk&) = delete;
    TDataFileWalk& operator=(const TDataFileWalk&) = delete;

    std::size_t Count() const { return FPaths.size(); }
    const std::string& Path(std::size_t i) const { return FPaths[i]; }
    std::string RelativeNameOf(std::size_t i) const;
    // Returns the number of folders below root that could not be listed.
    std::size_t Begin();
    void Visit(std::size_t i, const TPerDataFile& perFile);
    // Counts the data file at i as done without reading it.
    void Pass(std::size_t i);

private:
    TReporter& FReporter;
    std::string FRoot, FFolder;
    std::vector<std::string> FPaths;
    struct TNotes;
    std::unique_ptr<TNotes> FNotes;
    std::vector<std::string> FUnmatched;  // patterns of the scope that named no data file
    bool FBegun = false;
};

// Records the file the data file at path is rebuilt into (the file it points
// to, for a link); throws when another data file of the same import already
// has it.
// claimed maps what identifies a file to the data file that claimed it.
void ClaimTranFile(std::map<std::string, std::string>& claimed, const std::string& path);

struct TFolderResult {
    bool stopped = false;    // a stop was asked for: nothing was written or changed
    std::size_t files = 0;   // data files found
    std::size_t failed = 0;  // read incompletely (export) or not replaced (import)
    std::vector<std::string> failedFiles;  // their paths, in the order met
    std::size_t unlisted = 0;  // folders below root that could not be listed: their data files left out
    std::size_t leftForReview = 0;  // import: translations marked needs-review, not written
    std::size_t leftAsTheyAre = 0;  // import --partial: data files the exchange file does not name, not read
    // The data files holding bytes a rebuild does not keep, by relative
    // name, in the order met.
    std::vector<std::pair<std::string, TUnkeptBytes>> unkept;
    void NoteUnkept(const std::string& relativeName, const TUnkeptBytes& bytes)
    {
        if (bytes.Any())
            unkept.emplace_back(relativeName, bytes);
    }
};

// One warning line for each kind of bytes the rebuild does not keep, naming
// the data file (or, for several, counting them with the first maxPlaces),
// for instance "text\menu.std: 28 bytes after the string block, which the
// import does not keep".
std::vector<std::string> UnkeptLines(const TFolderResult& result, std::size_t maxPlaces = 5);

}  // namespace glossmith
