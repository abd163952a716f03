// SPDX-License-Identifier: MIT
// The reference library: plain forms of the commands' work that only the
// tests, the fuzz targets and the benchmark call, to compare the commands
// with and to time them against. Neither glossmith-cli nor the window links
// it; code they run never calls what is here.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "batch/check.h"
#include "batch/import.h"
#include "batch/stats.h"
#include "batch/units.h"

#include "batch/walk.h"
#include "data/datafile.h"
#include "data/items.h"
#include "support/report.h"

namespace glossmith {

// Logs the relative name and writes the new version of the data file, durably,
// into its ".tran" file. Returns that path, or an empty string when the data
// file does not exist. The data file itself is not touched; on any error no
// ".tran" file is left from this call.
std::string RebuildDataFile(TMyItems& items, TReporter& reporter, const std::string& fullPath,
                            const std::string& relativeName);

// Reads every data file below root into items.
TFolderResult ExportFolder(TMyItems& items, TReporter& reporter, const std::string& root);

// Rebuilds every data file below root from items, as the import does with
// the whole exchange file held. All new versions are written first; if any
// cannot be built, none is put in place and the error is passed on. Then, if
// every data file is still the one that was read (else none is replaced: an
// error names the one that changed), each is replaced in one atomic step. A
// folder that cannot be flushed afterwards is a TNotDurableError. The caller
// holds ROOT's lock. warnings, when given, receive what the walk found;
// without them nothing is looked for (the rebuild is the same either way).
TFolderResult ImportFolder(TMyItems& items, TReporter& reporter, const std::string& root,
                           TImportWarnings* warnings = nullptr);

// WarningLines where the collection holds every item the warnings name.
std::vector<std::string> WarningLines(const TImportWarnings& warnings, const TMyItems& items,
                                      const std::string& xmlFile, std::size_t maxPlaces = 5);

// Gives every target item the translation of the first source item with the
// same text, where there is one, or the translation of the source item of its
// identity and text where that one differs from the first. A source item
// without a translation leaves the target item's as it is, unless
// clearUntranslated.
void MergeTranslations(TMyItems& target, const TMyItems& source, TReporter& reporter,
                       bool clearUntranslated = false);

// The checks of TChecker over units held in memory: each finding goes to
// report, in file order (the consistency findings last).
TCheckSummary CheckUnits(const std::vector<TUnit>& units, const std::string& path, const TCheckOptions& options,
                         const std::function<void(const std::string& line)>& report);

// The counts of units held in memory (see TStatsCounter).
TStats CountUnits(const std::vector<TUnit>& units);

// How much longer translations are than their sources (see TGrowth).
std::string FormatGrowth(const std::vector<TUnit>& units, std::size_t top = 5);

}  // namespace glossmith
