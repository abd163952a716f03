// SPDX-License-Identifier: MIT
// glossmith-cli: the export, import and merge commands from the command line.
// The exit codes are in cli/exitcodes.h.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <string>
#include <vector>

#include "batch/export.h"
#include "batch/import.h"
#include "batch/merge.h"
#include "cli/console_reporter.h"
#include "cli/exitcodes.h"
#include "cli/tool_commands.h"
#include "cli/validators.h"
#include "support/errors.h"
#include "support/memory.h"
#include "support/platform.h"

namespace {

// The command's closing message, on standard error, or on standard output
// where only that one is still open.
template <typename... TArgs>
void Say(const glossmith::TConsoleReporter& reporter, const char* format, TArgs... args)
{
    if (std::FILE* stream = reporter.MessageStream()) {
        std::fprintf(stream, format, args...);
        std::fflush(stream);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    using namespace glossmith;
    TuneAllocator();
    platform::SetUpConsole();
    std::vector<std::string> arguments = platform::Utf8Arguments(argc, argv);
    std::vector<char*> utf8Argv;
    for (std::string& a : arguments)
        utf8Argv.push_back(a.data());

    CLI::App app{"Glossmith: export the texts of South Park: The Stick of Truth (PS3) data files to an XML "
                 "exchange file, import translations back, merge translations.",
                 "glossmith-cli"};
    app.set_version_flag("--version", std::string("glossmith-cli ") + GLOSSMITH_VERSION);
    app.require_subcommand(1);
    // Options are written --xml on every system: an argument starting with '/'
    // is a path (as on POSIX), not a Windows-style /option.
    app.allow_windows_style_options(false);

    std::string root, xml = kExportFileName, fresh, old, output = kTranslatedFileName;

    CLI::App* exportCmd = app.add_subcommand("export", "Read every *.std data file below ROOT into an exchange file.");
    exportCmd->add_option("ROOT", root, "Root folder of the extracted game data")->required()->check(kExistingFolder);
    exportCmd->add_option("--xml", xml, "Exchange file to write")->capture_default_str();
    bool keepTranslations = false, replace = false;
    CLI::Option* keepOption = exportCmd->add_flag(
        "--keep-translations", keepTranslations,
        "When the exchange file holds translations, carry them over into the new export (by identity, else by text)");
    exportCmd
        ->add_flag("--replace", replace,
                   "When the exchange file holds translations, replace it, keeping the earlier file beside it as "
                   "FILE.DATE-TIME.bak")
        ->excludes(keepOption);
    std::vector<std::string> exportFiles;
    exportCmd->add_option("--files", exportFiles,
                          "Only the data files whose name below ROOT matches PATTERN (repeatable; * within a folder, "
                          "** across folders, any case, \\ or / between folders)");
    bool exportStrict = false;
    exportCmd->add_flag("--strict", exportStrict,
                        "Where a data file holds bytes the import would not keep (the warnings), write nothing and "
                        "fail");

    CLI::App* importCmd = app.add_subcommand("import", "Rebuild every *.std data file below ROOT from an exchange file.");
    importCmd->add_option("ROOT", root, "Root folder of the extracted game data")->required()->check(kExistingFolder);
    importCmd->add_option("--xml", xml, "Exchange file to read")->capture_default_str();

    CLI::App* mergeCmd = app.add_subcommand(
        "merge", "Give the items of FRESH the translations of the items of OLD with the same text.");
    mergeCmd->add_option("FRESH", fresh, "Fresh exchange file that receives translations")->required();
    mergeCmd->add_option("OLD", old, "Older exchange file that supplies translations")->required();
    mergeCmd->add_option("--output", output, "Exchange file to write")->capture_default_str();
    TMergeOptions mergeOptions;
    mergeCmd->add_option("--suggestions", mergeOptions.suggestions,
                         "Also write FILE.po: for each item left untranslated whose text is like a translated one of "
                         "OLD, that translation as a fuzzy entry for review");
    mergeCmd->add_flag("--clear-untranslated", mergeOptions.clearUntranslated,
                       "An item of OLD without a translation clears the translation of the items of FRESH with its "
                       "text, rather than leaving it as it is (each is reported either way)");

    bool dryRun = false;
    importCmd->add_flag("--dry-run", dryRun, "Do everything up to writing and report what would change");
    TImportOptions importOptions;
    importCmd->add_flag("--strict", importOptions.strict,
                        "Where the exchange file and the data files disagree (the warnings), change nothing and fail");
    importCmd->add_flag("--use-fuzzy", importOptions.useFuzzy,
                        "Also write translations marked needs-review (PO fuzzy) into the data files");
    importCmd->add_flag("--partial", importOptions.partial,
                        "Rebuild only the data files the exchange file names (a part of the game); leave the "
                        "others exactly as they are");
    TToolCommands tools;
    AddToolCommands(app, tools);

    for (CLI::App* sub : {exportCmd, importCmd, mergeCmd})
        sub->set_version_flag("--version", std::string("glossmith-cli ") + GLOSSMITH_VERSION);
    // No command takes an empty argument: a folder or file named "" would be
    // taken for the current folder or the top of the file system.
    for (CLI::App* sub : app.get_subcommands({}))
        for (CLI::Option* option : sub->get_options())
            if (option->get_type_size() > 0)
                option->check(kNotEmpty);

    try {
        app.parse(static_cast<int>(utf8Argv.size()), utf8Argv.data());
    } catch (const CLI::ParseError& e) {
        const int code = app.exit(e);
        return code == 0 ? kExitDone : kExitUsage;
    }

    const bool progress = platform::IsTerminal(stderr);
    TConsoleReporter reporter(stdout, stderr, progress);
    TCommandState state;
    try {
        if (tools.Chosen())
            return RunToolCommand(tools, reporter);
        if (*importCmd && dryRun)
            return RunImportDryRun(reporter, root, xml, importOptions);
        TFolderResult result;
        if (*exportCmd) {
            TExportOptions exportOptions;
            exportOptions.existing = keepTranslations ? TExistingTranslations::Carry
                                     : replace        ? TExistingTranslations::Replace
                                                      : TExistingTranslations::Refuse;
            for (const std::string& pattern : exportFiles)
                exportOptions.files.Add(pattern);
            exportOptions.strict = exportStrict;
            result = ExportCommand(state, reporter, root, xml, exportOptions);
        }
        else if (*importCmd)
            result = ImportCommand(state, reporter, root, xml, importOptions);
        else
            MergeCommand(state, reporter, fresh, old, output, mergeOptions);
        reporter.ClearProgress();
        reporter.Flush();
        if (result.failed > 0)
            Say(reporter, "glossmith-cli: %zu data file(s) %s; see the log above\n", result.failed,
                         *exportCmd ? "could not be read completely" : "could not be replaced");
        if (result.unlisted > 0)
            Say(reporter, "glossmith-cli: %s; see the warnings above\n", UnlistedFolders(result.unlisted).c_str());
        if (*reporter.ClosedStream() != '\0')
            Say(reporter, "glossmith-cli: %s was closed (a broken pipe) after the work was done; the log is cut short\n",
                reporter.ClosedStream());
        if (result.failed > 0 || result.unlisted > 0)
            return kExitIncomplete;
        return kExitDone;
    } catch (const TConsoleReporter::TStopped&) {
        // A closed pipe stops the command as a stop asked for does: the
        // import's new versions are removed, an output not put in place.
        reporter.ClearProgress();
        const std::string what = (*importCmd)  ? std::string("no data file was changed")
                                 : *exportCmd  ? "'" + xml + "' was not written"
                                 : *mergeCmd   ? "'" + output + "' was not written"
                                               : std::string("nothing was written");
        Say(reporter, "glossmith-cli: stopped: %s was closed (a broken pipe); %s\n", reporter.ClosedStream(),
            what.c_str());
        return kExitError;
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
