// SPDX-License-Identifier: MIT
// What the command line's arguments set, one part per command: each
// command's options are bound to its part when the command is registered,
// and its function reads them once they are parsed.
#pragma once

#include <string>
#include <vector>

#include "batch/export.h"
#include "batch/import.h"
#include "batch/merge.h"
#include "batch/export.h"

namespace glossmith {

struct TExportArguments {
    std::string root, xml = kExportFileName;
    bool keepTranslations = false, replace = false, strict = false;
    std::vector<std::string> files;  // --files patterns
};

struct TImportArguments {
    std::string root, xml = kExportFileName;
    bool dryRun = false;
    TImportOptions options;
};

struct TMergeArguments {
    std::string fresh, old, output = kTranslatedFileName;
    TMergeOptions options;
};

// convert, check and stats: those that share a name share a field.
struct TToolArguments {
    std::string in, out, file, from, to, base, language, only, skip, charset, conflicts, glossary;
    std::vector<std::string> files;  // --files patterns
    std::string forEditor;           // --for
    double maxGrowth = 0;
    bool byFile = false, byFolder = false, json = false, takeChanged = false, skipMissing = false,
         clearUntranslated = false, preferFile = false, growth = false, replace = false;
};

struct TArguments {
    TExportArguments exportFolder;
    TImportArguments import;
    TMergeArguments merge;
    TToolArguments tools;
};

}  // namespace glossmith
