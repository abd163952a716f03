// SPDX-License-Identifier: MIT
// The command line's commands around translation tools: convert, check,
// stats, and the import's dry run.
#pragma once

#include <CLI/CLI.hpp>
#include <string>
#include <vector>

#include "batch/import.h"
#include "cli/console_reporter.h"

namespace glossmith {

struct TToolCommands {
    CLI::App* convert = nullptr;
    CLI::App* check = nullptr;
    CLI::App* stats = nullptr;
    std::string in, out, file, from, to, base, language, only, skip, charset, conflicts, glossary;
    std::vector<std::string> files;  // --files patterns
    std::string forEditor;           // --for
    double maxGrowth = 0;
    bool byFile = false, byFolder = false, json = false, takeChanged = false, skipMissing = false,
         clearUntranslated = false, preferFile = false, growth = false, replace = false;

    bool Chosen() const { return *convert || *check || *stats; }
};

// Adds convert, check and stats to app.
void AddToolCommands(CLI::App& app, TToolCommands& tools);

// Runs the chosen one of them; returns the exit code. Errors are passed on.
int RunToolCommand(const TToolCommands& tools, TConsoleReporter& reporter);

// "N folders below ROOT could not be listed; their data files were left out".
std::string UnlistedFolders(std::size_t n);

// glossmith-cli import ROOT --dry-run; returns the exit code.
int RunImportDryRun(TConsoleReporter& reporter, const std::string& root, const std::string& xml,
                    const TImportOptions& options = {});

}  // namespace glossmith
