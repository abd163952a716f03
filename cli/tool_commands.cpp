#include "cli/tool_commands.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <memory>

#include "batch/check.h"
#include "batch/convert.h"
#include "batch/dryrun.h"
#include "batch/stats.h"
#include "batch/tool_reports.h"
#include "batch/units.h"
#include "cli/exitcodes.h"
#include "cli/validators.h"
#include "formats/registry.h"

namespace glossmith {

namespace {

// The format from an override, else from the file name, else from the
// start of the file; false (with a message) when none tells it.
bool ResolveFormat(const std::string& override, const std::string& path, const char* option, TFormat& format)
{
    if (!override.empty() ? FormatFromName(override, format)
                          : FormatFromFileName(path, format) || FormatFromContent(path, format))
        return true;
    std::fprintf(stderr, "glossmith-cli: cannot tell the format of '%s' from its name; give %s (%s)\n",
                 path.c_str(), option, FormatNameList().c_str());
    return false;
}

int RunConvert(const TToolCommands& t, TConsoleReporter& reporter)
{
    TConvertOptions options;
    if (!ResolveFormat(t.from, t.in, "--from", options.from) || !ResolveFormat(t.to, t.out, "--to", options.to))
        return kExitUsage;
    options.base = t.base;
    options.takeChanged = t.takeChanged;
    options.skipMissing = t.skipMissing;
    options.replace = t.replace;
    options.write.targetLanguage = t.language;
    const TConvertResult r = ConvertFile(t.in, t.out, options, reporter);
    reporter.ClearProgress();
    for (const std::string& line : ConvertSummaryLines(r, t.in, t.out, options, "standard error"))
        std::printf("%s\n", line.c_str());
    return kExitDone;
}

// The checks chosen by --only and --skip; false (with a message) for a name
// that is no check.
bool ChooseChecks(const TToolCommands& t, TCheckOptions& options)
{
    const auto each = [](const std::string& list, const auto& f) {
        std::size_t at = 0;
        while (at <= list.size()) {
            const std::size_t comma = std::min(list.find(',', at), list.size());
            std::string name = list.substr(at, comma - at);
            name.erase(0, name.find_first_not_of(' '));
            name.erase(name.find_last_not_of(' ') + 1);
            if (!name.empty() && !f(name))
                return false;
            at = comma + 1;
        }
        return true;
    };
    const auto set = [&](const std::string& list, bool on) {
        return each(list, [&](const std::string& name) {
            TCheck check;
            if (!CheckFromName(name, check)) {
                std::fprintf(stderr, "glossmith-cli: there is no check '%s'; the checks are %s\n", name.c_str(),
                             CheckNames().c_str());
                return false;
            }
            options.enabled[static_cast<std::size_t>(check)] = on;
            return true;
        });
    };
    if (!t.only.empty()) {
        options.enabled.fill(false);
        if (!set(t.only, true))
            return false;
    }
    return set(t.skip, false);
}

int RunCheck(const TToolCommands& t, TConsoleReporter& reporter)
{
    TFormat format;
    if (!ResolveFormat(t.from, t.file, "--from", format))
        return kExitUsage;
    TCheckOptions options;
    if (!ChooseChecks(t, options))
        return kExitUsage;
    options.maxGrowth = t.maxGrowth;
    // Like grep and diff: a file that cannot be read is 2, findings are 1.
    // The units are checked as they are read; the findings come once the
    // whole file has been read.
    std::unique_ptr<TChecker> checker;
    try {
        if (!t.charset.empty()) {
            options.charset = ReadCharset(t.charset);
            options.charsetName = t.charset;
        }
        checker = std::make_unique<TChecker>(t.file, options);
        // The file is read on a second thread while the units are checked.
        TUnitsAhead units(t.file, format, reporter, 64 * 1024);
        units.Take([&](const TUnit& unit) { checker->Add(unit); });
    } catch (const std::exception& e) {
        reporter.ClearProgress();
        std::fprintf(stderr, "glossmith-cli: error: %s\n", e.what());
        return kExitUsage;
    }
    reporter.ClearProgress();
    const TCheckSummary summary = checker->Finish([](std::string_view line) {
        std::fwrite(line.data(), 1, line.size(), stdout);
        std::fputc('\n', stdout);
    });
    std::printf("%s\n", CheckSummaryLine(summary, t.file).c_str());
    const std::string glyphs = MissingGlyphsLine(summary);
    if (!glyphs.empty())
        std::printf("%s\n", glyphs.c_str());
    return summary.findings == 0 ? kExitDone : kExitFound;
}

int RunStats(const TToolCommands& t, TConsoleReporter& reporter)
{
    TFormat format;
    if (!ResolveFormat(t.from, t.file, "--from", format))
        return kExitUsage;
    // Counted as read: the file is never held.
    TStatsCounter counter;
    TGrowth growth;
    const bool withGrowth = t.growth && !t.json;
    ReadUnits(t.file, format, reporter, [&](const TUnit& unit) {
        counter.Add(unit);
        if (withGrowth)
            growth.Add(unit);
    });
    reporter.ClearProgress();
    const TStats& stats = counter.Stats();
    std::string text = t.json ? FormatStatsJSON(stats, t.byFile) : FormatStats(stats, t.byFile);
    if (withGrowth)
        text += growth.Format();
    std::fputs(text.c_str(), stdout);
    return kExitDone;
}

// The checks, one line each, as their table says (without the README's
// backticks).
std::string CheckHelp()
{
    std::string out = "Checks:";
    for (const TCheckRow& row : kCheckTable) {
        std::string help = row.help;
        help.erase(std::remove(help.begin(), help.end(), '`'), help.end());
        std::string name = row.name;
        name.resize(std::max<std::size_t>(name.size() + 2, 14), ' ');
        out += "\n  " + name + help;
    }
    return out;
}

}  // namespace

void AddToolCommands(CLI::App& app, TToolCommands& t)
{
    const auto formats = CLI::IsMember(FormatNames(), CLI::ignore_case);

    t.convert = app.add_subcommand(
        "convert", "Convert between the exchange file and a PO, XLIFF 1.2 or CSV file; the formats follow "
                   "from the extensions (.xml, .po, .xlf/.xliff, .csv).");
    t.convert->add_option("IN", t.in, "File to read")->required()->check(kExistingFile);
    t.convert->add_option("OUT", t.out, "File to write (replaced)")->required();
    t.convert->add_option("--from", t.from, "Format of IN")->check(formats);
    t.convert->add_option("--to", t.to, "Format of OUT")->check(formats);
    t.convert->add_option("--base", t.base,
                          "Into the exchange file: take the items of this exchange file and give them the "
                          "translations of IN, matched by identity (default: OUT when it exists)")
        ->check(kExistingFile);
    t.convert->add_flag("--take-changed", t.takeChanged,
                        "Into the exchange file: take the translation of an entry whose text differs from its "
                        "item's at that item, rather than at the item that has its text now (each is reported "
                        "either way)");
    t.convert->add_flag("--skip-missing", t.skipMissing,
                        "Into the exchange file: leave out the entries of items the exchange file does not have "
                        "(each is reported), rather than converting nothing");
    t.convert->add_flag("--replace", t.replace,
                        "Out of the exchange file: replace an OUT that holds translations or comments, keeping the "
                        "earlier one beside it as a dated .bak copy (without, such an OUT is left as it is)");
    t.convert
        ->add_option("--language", t.language, "Language of the translation (fr, pt_BR, de-DE), for the PO and XLIFF "
                                               "header (default: from OUT's name, as in fr.po)")
        ->check(CLI::Validator(
            [](std::string& code) -> std::string {
                for (char c : code)
                    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_' && c != '@' && c != '.')
                        return "a language code holds letters, digits and - _ @ . only";
                return code.empty() ? "a language code is not empty" : "";
            },
            "LANG"));

    t.check = app.add_subcommand(
        "check", "Report every translation that loses or changes placeholders, tags, line breaks, tabs, outer "
                 "whitespace or control characters of its text, holds HTML entities, blanks only or characters the "
                 "game's fonts may lack, grows too long, or differs from another translation of the same text; "
                 "and items that appear twice. Exit 0 nothing found, 1 something found, 2 bad usage or a file "
                 "that cannot be read.");
    t.check->footer(CheckHelp());
    t.check->add_option("FILE", t.file, "Exchange, PO, XLIFF or CSV file")->required()->check(kExistingFile);
    t.check->add_option("--from", t.from, "Format of FILE")->check(formats);
    t.check->add_option("--only", t.only, "Run only these checks, comma-separated: " + CheckNames());
    t.check->add_option("--skip", t.skip, "Leave out these checks, comma-separated");
    t.check->add_option("--charset", t.charset,
                        "UTF-8 text file of the characters the game's fonts hold (default: the characters of the "
                        "file's own source texts)")
        ->check(kExistingFile);
    t.check->add_option("--max-growth", t.maxGrowth,
                        "Report translations longer than this many times their source, in characters (stats "
                        "--growth helps to choose it; default: off)")
        ->check(CLI::PositiveNumber);

    t.stats = app.add_subcommand("stats", "Count items, translated and untranslated, in total and per data file.");
    t.stats->add_option("FILE", t.file, "Exchange, PO, XLIFF or CSV file")->required()->check(kExistingFile);
    t.stats->add_option("--from", t.from, "Format of FILE")->check(formats);
    t.stats->add_flag("--by-file", t.byFile, "Also count per data file");
    t.stats->add_flag("--json", t.json, "Write JSON");
    t.stats->add_flag("--growth", t.growth,
                      "Also show how much longer translations are than their sources, and the items that grew most");

    for (CLI::App* sub : {t.convert, t.check, t.stats})
        sub->set_version_flag("--version", std::string("glossmith-cli ") + GLOSSMITH_VERSION);
}

int RunToolCommand(const TToolCommands& tools, TConsoleReporter& reporter)
{
    if (*tools.convert)
        return RunConvert(tools, reporter);
    if (*tools.check)
        return RunCheck(tools, reporter);
    return RunStats(tools, reporter);
}

std::string UnlistedFolders(std::size_t n)
{
    return n == 1 ? "1 folder below ROOT could not be listed; its data files were left out"
                  : std::to_string(n) + " folders below ROOT could not be listed; their data files were left out";
}

int RunImportDryRun(TConsoleReporter& reporter, const std::string& root, const std::string& xml,
                    const TImportOptions& options)
{
    TCommandState state;
    const TDryRunResult result = ImportDryRunCommand(state, reporter, root, xml, options);
    if (result.unlisted > 0) {
        reporter.ClearProgress();
        std::fflush(stdout);
        std::fprintf(stderr, "glossmith-cli: %s; see the warnings above\n", UnlistedFolders(result.unlisted).c_str());
        return kExitIncomplete;
    }
    return kExitDone;
}

}  // namespace glossmith
