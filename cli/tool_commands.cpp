#include "cli/tool_commands.h"

#include <cctype>
#include <cstdio>

#include "batch/check.h"
#include "batch/convert.h"
#include "batch/dryrun.h"
#include "batch/stats.h"
#include "cli/validators.h"

namespace glossmith {

namespace {

constexpr int kExitDone = 0;
constexpr int kExitFound = 1;
constexpr int kExitUsage = 2;

const std::vector<std::string> kFormatNames{"exchange", "xml", "po", "xliff", "xlf", "csv"};

// The format from an override, else from the file name; false (with a
// message) when neither tells it.
bool ResolveFormat(const std::string& override, const std::string& path, const char* option, TFormat& format)
{
    if (!override.empty() ? FormatFromName(override, format) : FormatFromFileName(path, format))
        return true;
    std::fprintf(stderr,
                 "glossmith-cli: cannot tell the format of '%s' from its name; give %s "
                 "(exchange, po, xliff or csv)\n",
                 path.c_str(), option);
    return false;
}

std::string Plural(std::size_t n, const char* one, const char* many)
{
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

int RunConvert(const TToolCommands& t, TConsoleReporter& reporter)
{
    TConvertOptions options;
    if (!ResolveFormat(t.from, t.in, "--from", options.from) || !ResolveFormat(t.to, t.out, "--to", options.to))
        return kExitUsage;
    options.base = t.base;
    options.write.targetLanguage = t.language;
    const TConvertResult r = ConvertFile(t.in, t.out, options, reporter);
    reporter.ClearProgress();
    if (!r.base.empty())
        std::printf("Matched %s of '%s' by identity with the items of '%s'; %s not named there kept their "
                    "translations.\n",
                    Plural(r.matched, "entry", "entries").c_str(), t.in.c_str(), r.base.c_str(),
                    Plural(r.notInInput, "item", "items").c_str());
    if (r.fuzzy != 0)
        std::printf("%s marked fuzzy (not final) %s not taken.\n",
                    Plural(r.fuzzy, "translation", "translations").c_str(), r.fuzzy == 1 ? "was" : "were");
    if (r.sourceChanged != 0)
        std::printf("%s a text that differs from the exchange file's; see above.\n",
                    Plural(r.sourceChanged, "entry has", "entries have").c_str());
    std::printf("Wrote %s to '%s' (%s).\n", Plural(r.items, "item", "items").c_str(), t.out.c_str(),
                FormatName(options.to));
    return kExitDone;
}

int RunCheck(const TToolCommands& t, TConsoleReporter& reporter)
{
    TFormat format;
    if (!ResolveFormat(t.from, t.file, "--from", format))
        return kExitUsage;
    const std::vector<TUnit> units = ReadUnits(t.file, format, reporter);
    reporter.ClearProgress();
    const TCheckSummary summary =
        CheckUnits(units, t.file, [](const std::string& line) { std::printf("%s\n", line.c_str()); });
    std::printf("%s\n", CheckSummaryLine(summary, t.file).c_str());
    return summary.findings == 0 ? kExitDone : kExitFound;
}

int RunStats(const TToolCommands& t, TConsoleReporter& reporter)
{
    TFormat format;
    if (!ResolveFormat(t.from, t.file, "--from", format))
        return kExitUsage;
    const TStats stats = CountUnits(ReadUnits(t.file, format, reporter));
    reporter.ClearProgress();
    const std::string text = t.json ? FormatStatsJSON(stats, t.byFile) : FormatStats(stats, t.byFile);
    std::fputs(text.c_str(), stdout);
    return kExitDone;
}

}  // namespace

void AddToolCommands(CLI::App& app, TToolCommands& t)
{
    const auto formats = CLI::IsMember(kFormatNames, CLI::ignore_case);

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
    t.convert
        ->add_option("--language", t.language, "Language of the translation (fr, pt_BR, de-DE), for the PO and XLIFF "
                                               "header")
        ->check(CLI::Validator(
            [](std::string& code) -> std::string {
                for (char c : code)
                    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_' && c != '@' && c != '.')
                        return "a language code holds letters, digits and - _ @ . only";
                return code.empty() ? "a language code is not empty" : "";
            },
            "LANG"));

    t.check = app.add_subcommand(
        "check", "Report every translation that loses placeholders, tags, line breaks, outer whitespace or "
                 "control characters of its text. Exit 1 when there is any.");
    t.check->add_option("FILE", t.file, "Exchange, PO, XLIFF or CSV file")->required()->check(kExistingFile);
    t.check->add_option("--from", t.from, "Format of FILE")->check(formats);

    t.stats = app.add_subcommand("stats", "Count items, translated and untranslated, in total and per data file.");
    t.stats->add_option("FILE", t.file, "Exchange, PO, XLIFF or CSV file")->required()->check(kExistingFile);
    t.stats->add_option("--from", t.from, "Format of FILE")->check(formats);
    t.stats->add_flag("--by-file", t.byFile, "Also count per data file");
    t.stats->add_flag("--json", t.json, "Write JSON");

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

int RunImportDryRun(TConsoleReporter& reporter, const std::string& root, const std::string& xml)
{
    TCommandState state;
    ImportDryRunCommand(state, reporter, root, xml);
    return kExitDone;
}

}  // namespace glossmith
