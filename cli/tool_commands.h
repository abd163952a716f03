// SPDX-License-Identifier: MIT
// The command line's commands around translation tools: convert, check and
// stats. Each Add… registers its command's arguments on its subcommand;
// each Run… runs it and returns the exit code; errors are passed on.
#pragma once

#include <CLI/CLI.hpp>

#include "cli/arguments.h"
#include "cli/console_reporter.h"

namespace glossmith {

void AddConvert(CLI::App& sub, TArguments& arguments);
int RunConvert(const TArguments& arguments, TConsoleReporter& reporter);

void AddCheck(CLI::App& sub, TArguments& arguments);
int RunCheck(const TArguments& arguments, TConsoleReporter& reporter);

void AddStats(CLI::App& sub, TArguments& arguments);
int RunStats(const TArguments& arguments, TConsoleReporter& reporter);

}  // namespace glossmith
