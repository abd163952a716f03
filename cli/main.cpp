// glossmith-cli: the export, import and merge commands from the command line.
// The exit codes are in cli/exitcodes.h.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <string>
#include <vector>

#include "batch/commands.h"
#include "cli/console_reporter.h"
#include "cli/exitcodes.h"
#include "cli/tool_commands.h"
#include "cli/validators.h"
#include "support/errors.h"
#include "support/memory.h"
#include "support/platform.h"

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

    bool dryRun = false;
    importCmd->add_flag("--dry-run", dryRun, "Do everything up to writing and report what would change");
    TImportOptions importOptions;
    importCmd->add_flag("--strict", importOptions.strict,
                        "Where the exchange file and the data files disagree (the warnings), change nothing and fail");
    importCmd->add_flag("--use-fuzzy", importOptions.useFuzzy,
                        "Also write translations marked needs-review (PO fuzzy) into the data files");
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
            result = ExportCommand(state, reporter, root, xml, exportOptions);
        }
        else if (*importCmd)
            result = ImportCommand(state, reporter, root, xml, importOptions);
        else
            MergeCommand(state, reporter, fresh, old, output, mergeOptions);
        reporter.ClearProgress();
        std::fflush(stdout);
        if (result.failed > 0)
            std::fprintf(stderr, "glossmith-cli: %zu data file(s) %s; see the log above\n", result.failed,
                         *exportCmd ? "could not be read completely" : "could not be replaced");
        if (result.unlisted > 0)
            std::fprintf(stderr, "glossmith-cli: %s; see the warnings above\n", UnlistedFolders(result.unlisted).c_str());
        if (result.failed > 0 || result.unlisted > 0)
            return kExitIncomplete;
        return kExitDone;
    } catch (const TNotDurableError& e) {
        // The work is done, but may not survive a power cut.
        reporter.ClearProgress();
        std::fflush(stdout);
        std::fprintf(stderr, "glossmith-cli: %s\n", e.what());
        return kExitIncomplete;
    } catch (const TExistingTranslationsError& e) {
        // The core's words, with the options that choose.
        reporter.ClearProgress();
        std::fflush(stdout);
        if (e.Reason().empty())
            std::fprintf(stderr,
                         "glossmith-cli: error: %s: the file holds %zu translation%s, which a new export would drop; "
                         "nothing was changed: --keep-translations carries them over into the new export, --replace "
                         "replaces the file and keeps the earlier one beside it as a dated .bak copy\n",
                         e.Path().c_str(), e.Count(), e.Count() == 1 ? "" : "s");
        else
            std::fprintf(stderr,
                         "glossmith-cli: error: %s: the file cannot be read as an exchange file (%s), so it may hold "
                         "translations that a new export would drop; nothing was changed: --replace replaces the "
                         "file and keeps the earlier one beside it as a dated .bak copy\n",
                         e.Path().c_str(), e.Reason().c_str());
        return kExitError;
    } catch (const std::exception& e) {
        reporter.ClearProgress();
        std::fflush(stdout);
        std::fprintf(stderr, "glossmith-cli: error: %s\n", e.what());
        return kExitError;
    }
}
