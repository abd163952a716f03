// SPDX-License-Identifier: MIT
#include "cli/game_commands.h"

#include <vector>

#include "batch/export.h"
#include "batch/import.h"
#include "batch/merge.h"
#include "batch/dryrun.h"
#include "batch/export.h"
#include "cli/exitcodes.h"
#include "cli/validators.h"

namespace glossmith {

namespace {

// The end of a command over the data files: the files that failed, the
// folders left out and a stream closed after the work, each said once the
// log is out.
int EndOfFolderCommand(TConsoleReporter& reporter, TCommand command, const TFolderResult& result)
{
    if (result.stopped)
        return kCommandStopped;
    reporter.ClearProgress();
    reporter.Flush();
    if (result.failed > 0)
        Say(reporter, "glossmith-cli: %zu data file(s) %s; see the log above\n", result.failed,
            CommandRow(command).cliFailed);
    if (result.unlisted > 0)
        Say(reporter, "glossmith-cli: %s; see the warnings above\n", UnlistedFolders(result.unlisted).c_str());
    if (*reporter.ClosedStream() != '\0')
        Say(reporter, "glossmith-cli: %s was closed (a broken pipe) after the work was done; the log is cut short\n",
            reporter.ClosedStream());
    if (result.failed > 0 || result.unlisted > 0)
        return kExitIncomplete;
    return kExitDone;
}

}  // namespace

void AddExport(CLI::App& sub, TArguments& arguments)
{
    TExportArguments& a = arguments.exportFolder;
    sub.description("Read every *.std data file below ROOT into an exchange file.");
    sub.add_option("ROOT", a.root, "Root folder of the extracted game data")->required()->check(kExistingFolder);
    sub.add_option("--xml", a.xml, "Exchange file to write")->capture_default_str();
    CLI::Option* keepOption = sub.add_flag(
        "--keep-translations", a.keepTranslations,
        "When the exchange file holds translations, carry them over into the new export (by identity, else by text)");
    sub.add_flag("--replace", a.replace,
                 "When the exchange file holds translations, replace it, keeping the earlier file beside it as "
                 "FILE.DATE-TIME.bak")
        ->excludes(keepOption);
    sub.add_option("--files", a.files,
                   "Only the data files whose name below ROOT matches PATTERN (repeatable; * within a folder, "
                   "** across folders, any case, \\ or / between folders)");
    sub.add_flag("--strict", a.strict,
                 "Where a data file holds bytes the import would not keep (the warnings), write nothing and fail");
}

int RunExport(const TArguments& arguments, TConsoleReporter& reporter)
{
    const TExportArguments& a = arguments.exportFolder;
    TExportOptions options;
    options.existing = a.keepTranslations ? TExistingTranslations::Carry
                       : a.replace        ? TExistingTranslations::Replace
                                          : TExistingTranslations::Refuse;
    for (const std::string& pattern : a.files)
        options.files.Add(pattern);
    options.strict = a.strict;
    TCommandState state;
    return EndOfFolderCommand(reporter, TCommand::Export, ExportCommand(state, reporter, a.root, a.xml, options));
}

void AddImport(CLI::App& sub, TArguments& arguments)
{
    TImportArguments& a = arguments.import;
    sub.description("Rebuild every *.std data file below ROOT from an exchange file.");
    sub.add_option("ROOT", a.root, "Root folder of the extracted game data")->required()->check(kExistingFolder);
    sub.add_option("--xml", a.xml, "Exchange file to read")->capture_default_str();
    sub.add_flag(CommandRow(TCommand::DryRun).flag, a.dryRun,
                 "Do everything up to writing and report what would change");
    sub.add_flag("--strict", a.options.strict,
                 "Where the exchange file and the data files disagree (the warnings), change nothing and fail");
    sub.add_flag("--use-fuzzy", a.options.useFuzzy,
                 "Also write translations marked needs-review (PO fuzzy) into the data files");
    sub.add_flag("--partial", a.options.partial,
                 "Rebuild only the data files the exchange file names (a part of the game); leave the others "
                 "exactly as they are");
}

int RunImport(const TArguments& arguments, TConsoleReporter& reporter)
{
    const TImportArguments& a = arguments.import;
    TCommandState state;
    return EndOfFolderCommand(reporter, TCommand::Import, ImportCommand(state, reporter, a.root, a.xml, a.options));
}

int RunImportDryRun(const TArguments& arguments, TConsoleReporter& reporter)
{
    const TImportArguments& a = arguments.import;
    TCommandState state;
    const TDryRunResult result = ImportDryRunCommand(state, reporter, a.root, a.xml, a.options);
    if (result.stopped)
        return kCommandStopped;
    if (result.unlisted > 0) {
        reporter.ClearProgress();
        std::fflush(stdout);
        std::fprintf(stderr, "glossmith-cli: %s; see the warnings above\n", UnlistedFolders(result.unlisted).c_str());
        return kExitIncomplete;
    }
    return kExitDone;
}

void AddMerge(CLI::App& sub, TArguments& arguments)
{
    TMergeArguments& a = arguments.merge;
    sub.description("Give the items of FRESH the translations of the items of OLD with the same text.");
    sub.add_option("FRESH", a.fresh, "Fresh exchange file that receives translations")->required();
    sub.add_option("OLD", a.old, "Older exchange file that supplies translations")->required();
    sub.add_option("--output", a.output, "Exchange file to write")->capture_default_str();
    sub.add_option("--suggestions", a.options.suggestions,
                   "Also write FILE.po: for each item left untranslated whose text is like a translated one of "
                   "OLD, that translation as a fuzzy entry for review");
    sub.add_flag("--clear-untranslated", a.options.clearUntranslated,
                 "An item of OLD without a translation clears the translation of the items of FRESH with its "
                 "text, rather than leaving it as it is (each is reported either way)");
}

int RunMerge(const TArguments& arguments, TConsoleReporter& reporter)
{
    const TMergeArguments& a = arguments.merge;
    TCommandState state;
    if (MergeCommand(state, reporter, a.fresh, a.old, a.output, a.options).stopped)
        return kCommandStopped;
    return EndOfFolderCommand(reporter, TCommand::Merge, TFolderResult{});
}

std::string UnlistedFolders(std::size_t n)
{
    return n == 1 ? "1 folder below ROOT could not be listed; its data files were left out"
                  : std::to_string(n) + " folders below ROOT could not be listed; their data files were left out";
}

}  // namespace glossmith
