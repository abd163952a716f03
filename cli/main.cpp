// SPDX-License-Identifier: MIT
// glossmith-cli: the commands of batch/command_table.h from the command
// line, each registered and run by its function below.
// The exit codes are in cli/exitcodes.h.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <string>
#include <vector>

#include "batch/command_table.h"
#include "cli/arguments.h"
#include "cli/console_reporter.h"
#include "cli/exitcodes.h"
#include "cli/game_commands.h"
#include "cli/tool_commands.h"
#include "cli/validators.h"
#include "support/errors.h"
#include "support/memory.h"
#include "support/platform.h"

namespace {

using namespace glossmith;

// A command's functions on the command line.
struct TCliCommand {
    TCommand command;
    // Registers its arguments on its subcommand; null for a flag of another
    // command, registered by that one.
    void (*add)(CLI::App& sub, TArguments& arguments);
    int (*run)(const TArguments& arguments, TConsoleReporter& reporter);
    // The file it writes, for its stop line; null for none.
    const std::string* (*subject)(const TArguments& arguments);
};

const TCliCommand kCliCommands[] = {
    {TCommand::Export, AddExport, RunExport, [](const TArguments& a) { return &a.exportFolder.xml; }},
    {TCommand::Import, AddImport, RunImport, nullptr},
    {TCommand::DryRun, nullptr, RunImportDryRun, nullptr},
    {TCommand::Merge, AddMerge, RunMerge, [](const TArguments& a) { return &a.merge.output; }},
    {TCommand::Convert, AddConvert, RunConvert, nullptr},
    {TCommand::Check, AddCheck, RunCheck, nullptr},
    {TCommand::Stats, AddStats, RunStats, nullptr},
};

const TCliCommand& CliCommand(TCommand command)
{
    for (const TCliCommand& c : kCliCommands)
        if (c.command == command)
            return c;
    throw TError("the command line has no function for the command '" +
                 std::string(CommandRow(command).subcommand) + "'");
}

const std::string kVersion = std::string("glossmith-cli ") + GLOSSMITH_VERSION;

// Every command of the table with a subcommand of its own, in its order.
void AddCommands(CLI::App& app, TArguments& arguments)
{
    for (const TCommandRow& row : Commands()) {
        if (*row.subcommand == '\0' || *row.flag != '\0')
            continue;
        CLI::App* sub = app.add_subcommand(row.subcommand);
        CliCommand(row.command).add(*sub, arguments);
        sub->set_version_flag("--version", kVersion);
    }
    // No command takes an empty argument: a folder or file named "" would be
    // taken for the current folder or the top of the file system.
    for (CLI::App* sub : app.get_subcommands({}))
        for (CLI::Option* option : sub->get_options())
            if (option->get_type_size() > 0)
                option->check(kNotEmpty);
}

// The row of the parsed subcommand, or of its flag given with it.
const TCommandRow& ChosenCommand(const CLI::App& app)
{
    const TCommandRow* chosen = &CommandRow(TCommand::None);
    for (const TCommandRow& row : Commands()) {
        if (*row.subcommand == '\0' || !app.got_subcommand(row.subcommand))
            continue;
        if (*row.flag == '\0' ? chosen->command == TCommand::None
                              : app.get_subcommand(row.subcommand)->count(row.flag) > 0)
            chosen = &row;
    }
    return *chosen;
}

// A closed pipe stops the command as a stop asked for does: the import's
// new versions are removed, an output not put in place.
int SayStopped(const TCommandRow& row, const TCliCommand& command, const TArguments& arguments,
               TConsoleReporter& reporter)
{
    reporter.ClearProgress();
    const std::string what = FillSubject(row.cliStopped, command.subject ? *command.subject(arguments) : "");
    Say(reporter, "glossmith-cli: stopped: %s was closed (a broken pipe); %s\n", reporter.ClosedStream(),
        what.c_str());
    return kExitError;
}

// Runs the command; its errors end in one closing line each, and each its
// exit code.
int Run(const TCommandRow& row, const TArguments& arguments)
{
    const TCliCommand& command = CliCommand(row.command);
    const bool progress = platform::IsTerminal(stderr);
    TConsoleReporter reporter(stdout, stderr, progress);
    try {
        const int code = command.run(arguments, reporter);
        return code == kCommandStopped ? SayStopped(row, command, arguments, reporter) : code;
    } catch (const TPartlyWrittenError& e) {
        // One file was replaced: the exit code must not promise nothing was.
        reporter.ClearProgress();
        reporter.Flush();
        Say(reporter, "glossmith-cli: error: %s\n", e.what());
        return kExitIncomplete;
    } catch (const TNotDurableError& e) {
        // The work is done, but may not survive a power cut.
        reporter.ClearProgress();
        reporter.Flush();
        Say(reporter, "glossmith-cli: %s\n", e.what());
        return kExitIncomplete;
    } catch (const TExistingTranslationsError& e) {
        // The core's words, with the options that choose.
        reporter.ClearProgress();
        reporter.Flush();
        if (e.Reason().empty())
            Say(reporter,
                         "glossmith-cli: error: %s: the file holds %zu translation%s, which a new export would drop; "
                         "nothing was changed: --keep-translations carries them over into the new export, --replace "
                         "replaces the file and keeps the earlier one beside it as a dated .bak copy\n",
                         e.Path().c_str(), e.Count(), e.Count() == 1 ? "" : "s");
        else
            Say(reporter,
                         "glossmith-cli: error: %s: the file cannot be read as an exchange file (%s), so it may hold "
                         "translations that a new export would drop; nothing was changed: --replace replaces the "
                         "file and keeps the earlier one beside it as a dated .bak copy\n",
                         e.Path().c_str(), e.Reason().c_str());
        return kExitError;
    } catch (const std::exception& e) {
        reporter.ClearProgress();
        reporter.Flush();
        Say(reporter, "glossmith-cli: error: %s\n", e.what());
        return kExitError;
    }
}

}  // namespace

int main(int argc, char** argv)
{
    TuneAllocator();
    platform::SetUpConsole();
    std::vector<std::string> arguments = platform::Utf8Arguments(argc, argv);
    std::vector<char*> utf8Argv;
    for (std::string& a : arguments)
        utf8Argv.push_back(a.data());

    CLI::App app{"Glossmith: export the texts of South Park: The Stick of Truth (PS3) data files to an XML "
                 "exchange file, import translations back, merge translations.",
                 "glossmith-cli"};
    app.set_version_flag("--version", kVersion);
    app.require_subcommand(1);
    // Options are written --xml on every system: an argument starting with '/'
    // is a path (as on POSIX), not a Windows-style /option.
    app.allow_windows_style_options(false);
    TArguments parsed;
    AddCommands(app, parsed);

    try {
        app.parse(static_cast<int>(utf8Argv.size()), utf8Argv.data());
    } catch (const CLI::ParseError& e) {
        const int code = app.exit(e);
        return code == 0 ? kExitDone : kExitUsage;
    }
    return Run(ChosenCommand(app), parsed);
}
