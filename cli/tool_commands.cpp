// SPDX-License-Identifier: MIT
#include "cli/tool_commands.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <memory>

#include "batch/check.h"
#include "batch/check_glossary.h"
#include "batch/convert.h"
#include "batch/dryrun.h"
#include "batch/stats.h"
#include "batch/tool_reports.h"
#include "batch/units.h"
#include "cli/exitcodes.h"
#include "cli/validators.h"
#include "formats/registry.h"
#include "support/errors.h"
#include "support/platform.h"

namespace glossmith {

namespace {

// The format from an override, else from the file name, else from the
// start of the file; false (with a message) when none tells it.
bool ResolveFormat(const std::string& override, const std::string& path, const char* option, TFormat& format)
{
    // A folder's files tell it by their extensions, when they share one.
    if (override.empty() && platform::IsFolder(path)) {
        try {
            TranslationFilesBelow(path, nullptr, format);
            return true;
        } catch (const TError& e) {
            std::fprintf(stderr, "glossmith-cli: error: %s\n", e.what());
            return false;
        }
    }
    if (!override.empty() ? FormatFromName(override, format)
                          : FormatFromFileName(path, format) || FormatFromContent(path, format))
        return true;
    std::fprintf(stderr, "glossmith-cli: cannot tell the format of '%s' from its name; give %s (%s)\n",
                 path.c_str(), option, FormatNameList().c_str());
    return false;
}

// The files to read for path: path itself, or the files of format below a
// folder, read as one.
std::vector<std::string> InputsOf(const std::string& path, TFormat format)
{
    if (!platform::IsFolder(path))
        return {path};
    TFormat chosen = format;
    return TranslationFilesBelow(path, &format, chosen);
}

// The part of the game --files names.
TFileScope ScopeOf(const TToolArguments& t)
{
    TFileScope scope;
    for (const std::string& pattern : t.files)
        scope.Add(pattern);
    return scope;
}

// The checks chosen by --only and --skip; false (with a message) for a name
// that is no check.
bool ChooseChecks(const TToolArguments& t, TCheckOptions& options)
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

// The checks, one line each, as their table says (without the README's
// backticks).
std::string CheckHelp()
{
    std::string out = "Checks:";
    for (const TCheckRow& row : kCheckTable) {
        std::string help = row.help;
        help.erase(std::remove(help.begin(), help.end(), '`'), help.end());
        std::string name = row.name;
        // Lines the help texts up in one column: a name of 5 letters is filled to 14, while one of
        // 13 becomes 15, so that two blanks remain. The new size is above the old one in both
        // cases, so resize does not cut the name.
        name.resize(std::max<std::size_t>(name.size() + 2, 14), ' ');
        out += "\n  " + name + help;
    }
    return out;
}


// What check and stats read.
std::string AnyFileHelp()
{
    return "Exchange file, or " + FormatTitleList() + " file; a folder: every file of the format below it, read as one";
}

}  // namespace

void AddConvert(CLI::App& sub, TArguments& arguments)
{
    TToolArguments& t = arguments.tools;
    const auto formats = CLI::IsMember(FormatNames(), CLI::ignore_case);
    sub.description("Convert between the exchange file and a " + FormatTitleList() +
                    " file; the formats follow from the extensions (" + FormatExtensionList() +
                    "), else from the file's content.");
    sub
        .add_option("IN", t.in,
                    "File to read; a folder: every file of the format below it (--from, else the one its files' "
                    "extensions share) read as one, in the order of their paths, into the exchange file")
        ->required()
        ->check(kExistingFileOrFolder);
    sub.add_option("OUT", t.out,
                   "File to write (replaced); a folder (ending in / or \\, or existing): one file per data "
                   "file, text/menu.po for text\\menu.std")
        ->required();
    sub.add_option("--from", t.from, "Format of IN")->check(formats);
    sub
        .add_option("--for", t.forEditor,
                    "Shape the XLIFF for an editor: omegat (which shows only units with a target) gets a copy of "
                    "the source in each untranslated target, read back as untranslated until it is changed")
        ->transform(CLI::IsMember({"omegat"}, CLI::ignore_case));
    sub.add_option("--files", t.files,
                   "Only the items of the data files whose name matches PATTERN (repeatable; * within a "
                   "folder, ** across folders, any case, \\ or / between folders)");
    sub.add_option("--to", t.to, "Format of OUT")->check(formats);
    sub.add_option("--base", t.base,
                   "Into the exchange file: take the items of this exchange file and give them the "
                   "translations of IN, matched by identity (default: OUT when it exists)")
        ->check(kExistingFile);
    sub.add_flag("--take-changed", t.takeChanged,
                 "Into the exchange file: take the translation of an entry whose text differs from its "
                 "item's at that item, rather than at the item that has its text now (each is reported "
                 "either way)");
    sub.add_flag("--skip-missing", t.skipMissing,
                 "Into the exchange file: leave out the entries of items the exchange file does not have "
                 "(each is reported), rather than converting nothing");
    sub.add_flag("--clear-untranslated", t.clearUntranslated,
                 "Into the exchange file: an entry without a translation clears its item's translation, "
                 "rather than leaving it as it is (each is reported either way)");
    sub.add_flag("--prefer-file", t.preferFile,
                 "Into the exchange file: where an entry's translation and the exchange file's both changed "
                 "since IN was written (a conflict), take IN's rather than keep the exchange file's (each "
                 "is reported either way)");
    sub.add_option("--conflicts", t.conflicts,
                   "Into the exchange file: also write every conflict to this PO file for review, the "
                   "translation not kept marked fuzzy, the one kept in a comment");
    sub.add_flag("--replace", t.replace,
                 "Replace an OUT (PO, XLIFF, CSV or TSV) whose translations or comments the new file would "
                 "drop, keeping the earlier one beside it as a dated .bak copy (without, such an OUT is left "
                 "as it is)");
    sub
        .add_option("--language", t.language, "Language of the translation (fr, pt_BR, de-DE), for the PO and XLIFF "
                                              "header (default: from OUT's name, as in fr.po)")
        ->check(CLI::Validator(
            [](std::string& code) -> std::string {
                for (char c : code)
                    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_' && c != '@' && c != '.')
                        return "a language code holds letters, digits and - _ @ . only";
                return code.empty() ? "a language code is not empty" : "";
            },
            "LANG"));
}

void AddCheck(CLI::App& sub, TArguments& arguments)
{
    TToolArguments& t = arguments.tools;
    const auto formats = CLI::IsMember(FormatNames(), CLI::ignore_case);
    sub.description(
        "Report every translation that loses or changes placeholders, tags, line breaks, tabs, outer "
        "whitespace or control characters of its text, holds HTML entities, blanks only or characters the "
        "game's fonts may lack, misses a glossary term, grows too long, or differs from another translation of "
        "the same text; and items that appear twice. Exit 0 nothing found, 1 something found, 2 bad usage or a file "
        "that cannot be read.");
    sub.footer(CheckHelp());
    sub.add_option("FILE", t.file, AnyFileHelp())->required()->check(kExistingFileOrFolder);
    sub.add_option("--from", t.from, "Format of FILE")->check(formats);
    sub.add_option("--files", t.files, "Only the items of the data files whose name matches PATTERN "
                                       "(repeatable; as convert --files)");
    sub.add_option("--only", t.only, "Run only these checks, comma-separated: " + CheckNames());
    sub.add_option("--skip", t.skip, "Leave out these checks, comma-separated");
    sub.add_option("--charset", t.charset,
                   "UTF-8 text file of the characters the game's fonts hold (default: the characters of the "
                   "file's own source texts)")
        ->check(kExistingFile);
    sub.add_option("--glossary", t.glossary,
                   "CSV or TSV file with the columns term and translation (several separated by |; empty: "
                   "kept as it is): report translations whose source holds a term but none of its "
                   "translations")
        ->check(kExistingFile);
    sub.add_option("--max-growth", t.maxGrowth,
                   "Report translations longer than this many times their source, in characters (stats "
                   "--growth helps to choose it; default: off)")
        ->check(CLI::PositiveNumber);
}

void AddStats(CLI::App& sub, TArguments& arguments)
{
    TToolArguments& t = arguments.tools;
    const auto formats = CLI::IsMember(FormatNames(), CLI::ignore_case);
    sub.description("Count items and the words of their sources (as pocount counts them), "
                    "translated and untranslated, in total, per data file and per folder.");
    sub.add_option("FILE", t.file, AnyFileHelp())->required()->check(kExistingFileOrFolder);
    sub.add_option("--from", t.from, "Format of FILE")->check(formats);
    sub.add_option("--files", t.files, "Only the items of the data files whose name matches PATTERN "
                                       "(repeatable; as convert --files)");
    sub.add_flag("--by-file", t.byFile, "Also count per data file");
    sub.add_flag("--by-folder", t.byFolder,
                 "Also count per folder of data files (those directly in it; \".\" for ROOT itself)");
    sub.add_flag("--json", t.json, "Write JSON");
    sub.add_flag("--growth", t.growth,
                 "Also show how much longer translations are than their sources, and the items that grew most");
}

int RunConvert(const TArguments& arguments, TConsoleReporter& reporter)
{
    const TToolArguments& t = arguments.tools;
    TConvertOptions options;
    // A folder as OUT has no extension to tell its format: --to says it.
    if (IsFolderOutput(t.out) && t.to.empty()) {
        std::fprintf(stderr, "glossmith-cli: '%s' is a folder: give --to (%s) for its files\n", t.out.c_str(),
                     FormatNameList().c_str());
        return kExitUsage;
    }
    if (!ResolveFormat(t.from, t.in, "--from", options.from) ||
        !(IsFolderOutput(t.out) ? FormatFromName(t.to, options.to) : ResolveFormat(t.to, t.out, "--to", options.to)))
        return kExitUsage;
    options.files = ScopeOf(t);
    if (!t.forEditor.empty() && options.to != TFormat::Xliff) {
        std::fprintf(stderr, "glossmith-cli: --for %s shapes XLIFF files; '%s' is not one\n", t.forEditor.c_str(),
                     t.out.c_str());
        return kExitUsage;
    }
    options.write.sourceCopies = t.forEditor == "omegat";
    options.base = t.base;
    options.takeChanged = t.takeChanged;
    options.skipMissing = t.skipMissing;
    options.clearUntranslated = t.clearUntranslated;
    options.preferFile = t.preferFile;
    options.conflicts = t.conflicts;
    options.replace = t.replace;
    options.write.targetLanguage = t.language;
    const TConvertResult r = ConvertFile(t.in, t.out, options, reporter);
    if (r.stopped)
        return kCommandStopped;
    reporter.ClearProgress();
    for (const std::string& line : ConvertSummaryLines(r, t.in, t.out, options, "standard error"))
        std::printf("%s\n", line.c_str());
    return kExitDone;
}

int RunCheck(const TArguments& arguments, TConsoleReporter& reporter)
{
    const TToolArguments& t = arguments.tools;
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
    TCheckSummary summary;
    try {
        if (!t.charset.empty()) {
            options.charset = ReadCharset(t.charset);
            options.charsetName = t.charset;
        }
        if (!t.glossary.empty())
            options.glossary = ReadGlossary(t.glossary);
        const std::vector<std::string> inputs = InputsOf(t.file, format);
        checker = std::make_unique<TChecker>(t.file, options,
                                             platform::IsFolder(t.file) ? inputs : std::vector<std::string>{});
        // The file is read on a second thread while the units are checked.
        // Both readings see only the part --files names.
        const TFileScope scope = ScopeOf(t);
        const auto inScope = [&](const TUnitSink& sink) {
            return [&scope, &sink](TUnit& unit) {
                if (scope.Contains(unit.fileName))
                    sink(unit);
            };
        };
        TUnitsAhead units(inputs, format, reporter, 4096);
        units.Take([&](const TUnit& unit) {
            if (scope.Contains(unit.fileName))
                checker->Add(unit);
        });
        if (reporter.StopAsked())
            return kCommandStopped;  // the reading ended at the stop
        // A text translated two ways is read again for its places; that
        // comes before the first finding, so that an error ends with none.
        summary = checker->Finish(
            [&](std::string_view line) {
                reporter.ClearProgress();
                std::fwrite(line.data(), 1, line.size(), stdout);
                std::fputc('\n', stdout);
            },
            [&](const TUnitSink& sink) { TUnitsAhead(inputs, format, reporter, 4096).Take(inScope(sink)); });
        if (reporter.StopAsked())
            return kCommandStopped;
    } catch (const std::exception& e) {
        reporter.ClearProgress();
        std::fprintf(stderr, "glossmith-cli: error: %s\n", e.what());
        return kExitUsage;
    }
    reporter.ClearProgress();
    std::printf("%s\n", CheckSummaryLine(summary, t.file).c_str());
    const std::string glyphs = MissingGlyphsLine(summary);
    if (!glyphs.empty())
        std::printf("%s\n", glyphs.c_str());
    return summary.findings == 0 ? kExitDone : kExitFound;
}

int RunStats(const TArguments& arguments, TConsoleReporter& reporter)
{
    const TToolArguments& t = arguments.tools;
    TFormat format;
    if (!ResolveFormat(t.from, t.file, "--from", format))
        return kExitUsage;
    // Counted as read: the file is never held.
    TStatsCounter counter;
    TGrowth growth;
    const bool withGrowth = t.growth && !t.json;
    const TFileScope scope = ScopeOf(t);
    std::vector<std::string> inputs;
    try {
        inputs = InputsOf(t.file, format);
    } catch (const TError& e) {
        std::fprintf(stderr, "glossmith-cli: error: %s\n", e.what());
        return kExitUsage;
    }
    ReadUnits(inputs, format, reporter, [&](const TUnit& unit) {
        if (!scope.Contains(unit.fileName))
            return;
        counter.Add(unit);
        if (withGrowth)
            growth.Add(unit);
    });
    if (reporter.StopAsked())
        return kCommandStopped;  // the reading ended at the stop: a count of a part
    reporter.ClearProgress();
    const TStats& stats = counter.Stats();
    std::string text = t.json ? FormatStatsJSON(stats, t.byFile, t.byFolder) : FormatStats(stats, t.byFile, t.byFolder);
    if (withGrowth)
        text += growth.Format();
    std::fputs(text.c_str(), stdout);
    return kExitDone;
}

}  // namespace glossmith
