// SPDX-License-Identifier: MIT
// The command line's commands over a tree of data files: export, import,
// its dry run, and merge. Each Add… registers its command's arguments on
// its subcommand; each Run… runs it and returns the exit code; errors are
// passed on.
#pragma once

#include <CLI/CLI.hpp>
#include <cstdio>
#include <string>

#include "batch/command_table.h"
#include "cli/arguments.h"
#include "cli/console_reporter.h"

namespace glossmith {

void AddExport(CLI::App& sub, TArguments& arguments);
int RunExport(const TArguments& arguments, TConsoleReporter& reporter);

void AddImport(CLI::App& sub, TArguments& arguments);  // with --dry-run
int RunImport(const TArguments& arguments, TConsoleReporter& reporter);
int RunImportDryRun(const TArguments& arguments, TConsoleReporter& reporter);

void AddMerge(CLI::App& sub, TArguments& arguments);
int RunMerge(const TArguments& arguments, TConsoleReporter& reporter);

// "N folders below ROOT could not be listed; their data files were left out".
std::string UnlistedFolders(std::size_t n);

// A command's closing message, on standard error, or on standard output
// where only that one is still open.
template <typename... TArgs>
void Say(const TConsoleReporter& reporter, const char* format, TArgs... args)
{
    if (std::FILE* stream = reporter.MessageStream()) {
        std::fprintf(stream, format, args...);
        std::fflush(stream);
    }
}

}  // namespace glossmith
