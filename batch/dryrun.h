// SPDX-License-Identifier: MIT
// The import's dry run: everything an import does up to writing (load the
// exchange file, find and read every data file, build its new content from
// the items), nothing written, and a report of what would change.
#pragma once

#include <string>
#include <vector>

#include "batch/command_frame.h"
#include "batch/export.h"
#include "batch/import.h"
#include "data/items.h"
#include "support/report.h"

namespace glossmith {

struct TDryRunFile {
    std::string relativeName;
    std::size_t entries = 0;         // entries in the data file
    std::size_t changedEntries = 0;  // entries whose text would change
    std::size_t bytesBefore = 0;
    std::size_t bytesAfter = 0;
};

struct TDryRunResult {
    bool stopped = false;               // a stop was asked for: the run ended there
    std::size_t files = 0;              // data files found
    std::size_t unlisted = 0;           // folders below root that could not be listed
    std::vector<TDryRunFile> changed;   // data files whose bytes would change, in import order
    std::size_t entries = 0;            // over all data files
    std::size_t changedEntries = 0;
    std::size_t bytesBefore = 0;
    std::size_t bytesAfter = 0;
};

// The import command's work as a dry run: everything the import does up to
// writing (ImportFromExchange), with a sink that measures each data file's
// new version instead of writing it, so that it fails with the same error
// where the import would (also where the import could not create a data
// file's ".tran" file beside it). Logs each data file's relative name as the
// import does, and for a data file that would change, the entries and
// bytes. Where the exchange file and the data files disagree,
// logs every entry concerned and warns as the import does (strict makes that
// an error); then the closing lines, which say nothing was written.
TDryRunResult ImportDryRunCommand(TCommandState& state, TReporter& reporter, const std::string& root,
                                  const std::string& xmlFile = kExportFileName, const TImportOptions& options = {});

}  // namespace glossmith
