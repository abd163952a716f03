// The export, import and merge commands and the frame they share. The front
// ends gather the inputs (from dialogs or arguments) and call these.
#pragma once

#include <functional>
#include <memory>
#include <set>
#include <string>

#include "data/items.h"
#include "support/report.h"

namespace glossmith {

inline constexpr const char* kDataFileMask = "*.std";
inline constexpr const char* kExportFileName = "export.xml";
inline constexpr const char* kTranslatedFileName = "translated.xml";
// The log line between a command's per-file lines and its closing message.
inline const std::string kRule(47, '-');

// The collections a front end holds while a command runs; absent otherwise.
struct TCommandState {
    std::unique_ptr<TMyItems> myCollection;
    std::unique_ptr<TMyItems> myCollectionTran;
};

// The command frame: busy state on, fresh collections (the second only when
// asked), the work, then, whatever happens, collections released and the busy
// state off. Errors of the work are passed on.
void RunCommandFrame(TCommandState& state, TReporter& reporter, bool withTranCollection,
                     const std::function<void()>& work);

// root with a trailing path delimiter.
std::string WithTrailingDelimiter(const std::string& root);

// The data file's path below root (which ends with a delimiter), with
// backslashes between its parts on every platform: text\menu.std.
std::string RelativeName(const std::string& root, const std::string& fullPath);

// The folder walk of the export and the import: every data file below root,
// in discovery order, shown in the status label and counted on the file
// progress; both are reset when the walk ends.
using TPerDataFile = std::function<void(const std::string& path, const std::string& relativeName)>;
void WalkDataFiles(TReporter& reporter, const std::string& root, const TPerDataFile& perFile);

// Records the ".tran" file the data file at path is rebuilt into; throws when
// another data file of the same import already has it.
void ClaimTranFile(std::set<std::string>& claimed, const std::string& path);

struct TFolderResult {
    std::size_t files = 0;   // data files found
    std::size_t failed = 0;  // read incompletely (export) or not replaced (import)
};

// Reads every data file below root into items.
TFolderResult ExportFolder(TMyItems& items, TReporter& reporter, const std::string& root);

// Rebuilds every data file below root from items. All new versions are
// written first; if any cannot be built, none is put in place and the error
// is passed on. Then each data file is replaced in one atomic step.
TFolderResult ImportFolder(TMyItems& items, TReporter& reporter, const std::string& root);

// Gives every target item the translation of the first source item with the
// same text, where there is one.
void MergeTranslations(TMyItems& target, const TMyItems& source, TReporter& reporter);

// The commands' work after their dialogs.
TFolderResult ExportCommand(TCommandState& state, TReporter& reporter, const std::string& root,
                            const std::string& xmlFile = kExportFileName);
TFolderResult ImportCommand(TCommandState& state, TReporter& reporter, const std::string& root,
                            const std::string& xmlFile = kExportFileName);
void MergeCommand(TCommandState& state, TReporter& reporter, const std::string& firstFile,
                  const std::string& secondFile, const std::string& outputFile);

}  // namespace glossmith
