// SPDX-License-Identifier: MIT
// The export: every data file below a folder into one exchange file.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "batch/command_frame.h"
#include "batch/walk.h"
#include "data/filescope.h"
#include "data/items.h"
#include "support/errors.h"
#include "support/report.h"

namespace glossmith {

inline constexpr const char* kExportFileName = "export.xml";

// Called with each item the export reads, before it is written; it may set
// the item's translation.
using TExportItemHook = std::function<void(TMyItem&)>;

// The export's work: reads every data file below root and writes its items
// to xmlFile as soon as that data file is read, so that only one data file's
// items are held at a time (in items, emptied after each). The file is
// replaced atomically once complete: on any error it stays as it was. The
// bytes are those SaveItemsToXML writes for the same items. beforeReplace,
// when given, runs once every data file is read and before the file is put
// in place (also when it could not be created, before that error is passed
// on); what it throws leaves the file as it was.
using TBeforeReplace = std::function<void(const TFolderResult& walked)>;
// beforeRename, when given, runs once the new file is durable, just before
// the rename; what it throws leaves the file as it was.
TFolderResult ExportFolderToXML(TMyItems& items, TReporter& reporter, const std::string& root,
                                const std::string& xmlFile, const TExportItemHook& hook = {},
                                const TBeforeReplace& beforeReplace = {},
                                const std::function<void()>& beforeRename = {}, const TFileScope* scope = nullptr);

// What an export does with an existing exchange file that holds translations.
enum class TExistingTranslations {
    Refuse,   // end with TExistingTranslationsError before anything is read or written
    Carry,    // each new item takes its earlier translation (see TCarryOver)
    Replace,  // replace the file, keeping the earlier one beside it under a dated name
};
struct TExportOptions {
    TExportOptions() = default;
    TExportOptions(TExistingTranslations existing) : existing(existing) {}  // NOLINT: {Carry} reads as meant
    TExistingTranslations existing = TExistingTranslations::Refuse;
    // The data files to export (all when it holds no pattern); their
    // identities stay relative to ROOT.
    TFileScope files;
    // A data file holding bytes the import would not keep is an error, and
    // nothing is written.
    bool strict = false;
};

// The number of items with a translation in the exchange file at xmlFile
// (0 when there is no such file). Errors of a damaged file are passed on.
// Events are let through on events while it reads; where they ask to stop
// (StopAsked), the count ends there, a count of a part. A large file is read in
// two halves at once unless inHalves is false (where another thread keeps
// the second core busy).
std::size_t CountTranslations(const std::string& xmlFile, TReporter* events = nullptr, bool inHalves = true);

// An export asked to refuse found translations in the exchange file, or
// could not read the file to count or carry them (Reason() says why).
class TExistingTranslationsError : public TError {
public:
    TExistingTranslationsError(const std::string& xmlFile, std::size_t count);
    TExistingTranslationsError(const std::string& xmlFile, const TError& unreadable);
    std::size_t Count() const { return FCount; }
    const std::string& Reason() const { return FReason; }

private:
    std::size_t FCount = 0;
    std::string FReason;  // empty when the file was read
};

// The export command's work after its dialog. It ends with an error,
// writing nothing, when it finds no data file under root; an existing
// exchange file with translations is dealt with as options say, one without
// them is replaced.
TFolderResult ExportCommand(TCommandState& state, TReporter& reporter, const std::string& root,
                            const std::string& xmlFile = kExportFileName, const TExportOptions& options = {});

}  // namespace glossmith
