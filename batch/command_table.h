// SPDX-License-Identifier: MIT
// Every command of the command line and the window, one row each: its name
// on the command line and in the window, the phases of its progress and
// their shares of the window's one bar, and how each front end says that it
// was stopped or that data files failed. The front ends register, run and
// report their commands from these rows; a new command is one row here plus
// its function in each front end.
#pragma once

#include <string>
#include <vector>

#include "support/report.h"

namespace glossmith {

enum class TCommand { None, Export, Import, DryRun, Merge, Convert, Check, Stats };

// A phase of a command and its share of the window's lower bar.
struct TPhaseShare {
    TPhase phase;
    int weight;
};

struct TCommandRow {
    TCommand command;

    // ---- the command line
    // The subcommand ("export"); empty for none. With flag, the command is
    // that flag of the subcommand ("import --dry-run"), registered with it.
    const char* subcommand;
    const char* flag;
    // The end of "glossmith-cli: stopped: standard output was closed (a
    // broken pipe); …"; %1 is the file the command writes.
    const char* cliStopped;
    // The end of "glossmith-cli: N data file(s) … ; see the log above" when
    // data files failed; empty where none can.
    const char* cliFailed;

    // ---- the window: source texts of the context "TfrmMain", translated
    // by the window
    // What the log calls it: "Export failed: …", "=== Export, started at …".
    const char* windowName;
    // The phases in the order they run, for the lower bar.
    std::vector<TPhaseShare> phases;
    // Asked on closing while it runs, and logged when it was stopped; %1 is
    // the file it writes, %2 its name.
    const char* closeQuestion;
    const char* stopLine;
    // The head of the list of the data files that failed ("%n data file(s)
    // could not be replaced …"), %n their number and %1 the exchange file,
    // of the context "glossmith::TfrmMain" (TfrmMain's own tr()); empty
    // where none can.
    const char* windowFailed;
};

// Every command, in the order of TCommand.
const std::vector<TCommandRow>& Commands();
const TCommandRow& CommandRow(TCommand command);

// text with subject for every %1, in one pass (so that a subject holding
// "%1" stays as it is).
std::string FillSubject(const std::string& text, const std::string& subject);

}  // namespace glossmith
