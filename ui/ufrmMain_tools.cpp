// SPDX-License-Identifier: MIT
// The main window's translation tools: convert, check and statistics, each
// asking for its files and handing the work to the command runner.
#include "ui/ufrmMain.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

#include <optional>
#include <vector>

#include "batch/check.h"
#include "batch/check_glossary.h"
#include "batch/command_frame.h"
#include "batch/command_table.h"
#include "batch/convert.h"
#include "batch/convert_report.h"
#include "batch/stats.h"
#include "batch/tool_reports.h"
#include "batch/units.h"
#include "support/errors.h"
#include "ui/background.h"
#include "ui/command_runner.h"
#include "ui/dialogs.h"
#include "ui/text.h"
#include "ui/ufrmCheck.h"
#include "ui/ufrmStats.h"
#include "ui/ufrmWorkbench.h"

namespace glossmith {

namespace {

// The question about translations of texts their items no longer have:
// the entries with both texts, and why a spreadsheet's file may hold them.
QString ChangedTextsQuestion(const QString& inName, std::size_t count,
                             const std::vector<TConvertOptions::TChangedText>& first)
{
    QString text = count == 1 ? TfrmMain::tr("A translation in '%1' is of a text that its item no longer has, and no "
                                             "other item has that text now:")
                                    .arg(inName)
                              : TfrmMain::tr("%1 translations in '%2' are of a text that their item no longer has, and "
                                             "no other item has that text now:")
                                    .arg(count)
                                    .arg(inName);
    QStringList lines;
    for (const TConvertOptions::TChangedText& entry : first)
        lines << TfrmMain::tr("%1: the text is now %2, the translation %3 is of %4")
                     .arg(FromUtf8(entry.place), FromUtf8(QuoteText(entry.text)), FromUtf8(QuoteText(entry.translation)),
                          FromUtf8(QuoteText(entry.oldText)));
    if (count > first.size())
        lines << TfrmMain::tr("and %1 more (see the log)").arg(count - first.size());
    return text + QStringLiteral("\n\n") + lines.join(QLatin1Char('\n')) + QStringLiteral("\n\n") +
           TfrmMain::tr("A spreadsheet may have converted such cells when the file was saved (a formula to its "
                        "result, \"007\" to 7, \"1/2\" to a date); a game update may have changed the texts.") +
           QStringLiteral("\n\n") + TfrmMain::tr("Take them as they are (check them afterwards), or leave them out?");
}

}  // namespace

// The file to convert and the file to write, with their formats; none
// when a dialog was cancelled. The translation file is remembered.
std::optional<TfrmMain::TConvertFiles> TfrmMain::ChooseConvertFiles()
{
    const QString translation = FSettings.TranslationFile();
    const QString translationType = FSettings.TranslationType(FilterOfFormat(TFormat::Po));
    const std::optional<TChosenFile> chosen = ChooseFileToRead(tr("Convert: choose the file to convert"));
    if (!chosen)
        return std::nullopt;
    const QString& input = chosen->path;
    TConvertFiles files{input, QString(), chosen->format, TFormat::Po};
    // The exchange file goes to the translation format chosen last; any
    // other file back into the exchange file, matched by identity.
    TFileRequest out;
    out.title = tr("Convert: save as");
    out.types = TFileTypes::Translation;
    if (files.from == TFormat::Exchange) {
        out.filter = translationType;
        out.fileName = !translation.isEmpty() ? translation
                                              : QFileInfo(input).absoluteDir().filePath(
                                                    QFileInfo(input).completeBaseName() + QStringLiteral(".po"));
    } else {
        out.filter = FilterOfFormat(TFormat::Exchange);
        out.fileName = FExchangeFile;
    }
    std::optional<QString> output = FDialogs->SaveFile(this, out);
    if (!output)
        return std::nullopt;
    // The format the name typed says; the type chosen only for a name
    // that says none, which then gets the type's extension.
    const QString typed = *output;
    if (!FormatToWrite(*output, out.filter, files.to))
        throw TError(NativePath(*output) + ": " + ToUtf8(NoFormatHint()));
    if (SameFile(NativePath(*output), NativePath(input)))
        throw TError(NativePath(input) + ": " + ToUtf8(tr("a file cannot be converted into itself; choose "
                                                             "another file to write")));
    // The dialog asked about the name typed, not about the one with the
    // extension added.
    if (*output != typed && QFileInfo::exists(*output) &&
        FDialogs->Ask(this, tr("'%1' already exists.\n\nReplace it?").arg(QDir::toNativeSeparators(*output)),
                      {tr("Cancel"), tr("&Replace")}, 0) != 1)
        return std::nullopt;
    // The translation file and its type are remembered, whichever side.
    const bool inputIsTranslation = files.from != TFormat::Exchange;
    if (inputIsTranslation || files.to != TFormat::Exchange)
        FSettings.SetTranslationFile(inputIsTranslation ? input : *output,
                                     FilterOfFormat(inputIsTranslation ? files.from : files.to));
    files.output = *output;
    return files;
}

// Into an exchange file, entries of items it does not have and
// translations of texts their items no longer have are asked about before
// anything is written, and a translation file holding work is replaced only
// when the user says so. The questions keep copies of what they show:
// they are asked long after this returns.
void TfrmMain::SetConvertQuestions(TConvertOptions& options, const TConvertAsk& ask, const QString& inName,
                                   const QString& outName)
{
    options.askSkipMissing = [ask, inName, outName](std::size_t count, const std::string& first) {
        const QString text =
            count == 1 ? tr("An entry of '%1' names an item that the exchange file '%2' does not have: %3.")
                             .arg(inName, outName, FromUtf8(first))
                       : tr("%1 entries of '%2' name items that the exchange file '%3' does not have (the first: %4).")
                             .arg(count)
                             .arg(inName, outName, FromUtf8(first));
        return ask(text + QStringLiteral("\n\n") + tr("Leave them out and convert the rest?"),
                   {tr("&Leave them out"), tr("Cancel")}, 0, 1);
    };
    // Leaving them out is the default: Enter must not put a
    // spreadsheet's conversions into the translations.
    options.askTakeChangedTexts = [ask, inName](std::size_t count,
                                                const std::vector<TConvertOptions::TChangedText>& first) {
        return ask(ChangedTextsQuestion(inName, count, first), {tr("Leave them &out"), tr("&Take them as they are")},
                   1, 0);
    };
    // A translation file holding work is replaced only when the user
    // says so, and then kept beside it as a dated copy; Cancel is the
    // default.
    options.words.replace.clear();
    options.askReplace = [ask, outName](std::size_t translations, std::size_t comments) {
        const QString text =
            translations + comments == 0
                ? tr("'%1' cannot be read, so it may hold translations and comments that a new file would drop.")
                      .arg(outName)
                : tr("'%1' holds %2 translation(s) and %3 comment(s) that a new file would drop.")
                      .arg(outName)
                      .arg(translations)
                      .arg(comments);
        return ask(text + QStringLiteral("\n\n") +
                       tr("Replace it, keeping the earlier one beside it as a dated .bak copy?"),
                   {tr("Cancel"), tr("&Replace, keeping a copy")}, 1, 0);
    };
}

void TfrmMain::actConvertClick()
{
    FRunner->Run(TCommand::Convert, [this]() -> TWorkEnd {
        const std::optional<TConvertFiles> files = ChooseConvertFiles();
        if (!files)
            return TWorkEnd::Done;
        const QString& input = files->input;
        const QString& output = files->output;
        TConvertOptions options;
        options.from = files->from;
        options.to = files->to;
        // What the messages offer: the window's merge, no command-line
        // options; the choices of those options are asked when met.
        options.words.merge = ToUtf8(tr("Tools > Carry translations into a new export"));
        options.words.takeChanged.clear();
        options.words.skipMissing.clear();
        options.words.clearUntranslated.clear();
        options.words.preferFile.clear();
        options.words.conflicts.clear();
        TThreadQuestion question;
        QStringList buttons;  // of the question asked, the first the default; set before it is asked
        int yes = 0;          // the answer that the question's true stands for
        int escape = 1;
        const auto ask = [&](const QString& text, const QStringList& answers, int trueAnswer, int escapeAnswer) {
            // On the conversion's thread: the window asks it as it lets events through.
            buttons = answers;
            yes = trueAnswer;
            escape = escapeAnswer;
            return question.Ask(ToUtf8(text));
        };
        const std::string inPath = NativePath(input), outPath = NativePath(output);
        SetConvertQuestions(options, ask, QDir::toNativeSeparators(input), QDir::toNativeSeparators(output));
        Log(tr("Converting '%1' to '%2'…").arg(FromUtf8(inPath), FromUtf8(outPath)));
        return FRunner->InBackground([&](TReporter& reporter) {
            const TConvertResult result = ConvertFile(inPath, outPath, options, reporter);
            if (result.stopped)
                return TWorkEnd::Stopped;
            reporter.Log("");
            reporter.Log(kRule);
            for (const std::string& line : ConvertSummaryLines(result, inPath, outPath, options, "the log"))
                reporter.Log(line);
            return TWorkEnd::Done;
        }, tr("Converting %1 to %2…").arg(QFileInfo(input).fileName(), QFileInfo(output).fileName()), [&] {
            question.Answer([&](const std::string& text) {
                return FDialogs->Ask(this, FromUtf8(text), buttons, escape) == yes;
            });
        });
    });
}

bool TfrmMain::ChooseGlossary(TCheckOptions& options)
{
    const int answer = FDialogs->Ask(this,
                                     tr("Check the translations against a glossary as well (a CSV or TSV file with "
                                        "the columns term and translation)?"),
                                     {tr("Check"), tr("Choose a glossary…")}, 0);
    if (answer != 1)
        return true;
    TFileRequest request;
    request.title = tr("Check translations: choose the glossary");
    request.types = TFileTypes::Translation;
    request.filter = FilterOfFormat(TFormat::Csv);
    const std::optional<QString> glossary = FDialogs->OpenFile(this, request);
    if (!glossary)
        return false;
    options.glossary = ReadGlossary(NativePath(*glossary));
    return true;
}

void TfrmMain::actCheckClick()
{
    FRunner->Run(TCommand::Check, [this]() -> TWorkEnd {
        const std::optional<TChosenFile> file = ChooseFileToRead(tr("Check translations: choose the file"));
        if (!file)
            return TWorkEnd::Done;
        const TFormat format = file->format;
        const std::string path = NativePath(file->path);
        TCheckOptions options;
        if (!ChooseGlossary(options))
            return TWorkEnd::Done;
        QStringList findings;
        TCheckSummary summary;
        const TWorkEnd checked = FRunner->InBackground([&](TReporter& reporter) {
            // The same work as the command line's check: every unit as it
            // is read, the findings once the whole file has been read.
            TChecker checker(path, options);
            ReadUnits(path, format, reporter, [&](const TUnit& unit) { checker.Add(unit); });
            if (reporter.StopAsked())
                return TWorkEnd::Stopped;  // the reading ended at the stop
            summary = checker.Finish(
                [&](std::string_view line) {
                    findings << QString::fromUtf8(line.data(), static_cast<qsizetype>(line.size()));
                },
                [&](const TUnitSink& sink) { ReadUnits(path, format, reporter, sink); });
            return reporter.StopAsked() ? TWorkEnd::Stopped : TWorkEnd::Done;
        }, tr("Checking %1…").arg(QFileInfo(file->path).fileName()));
        if (checked == TWorkEnd::Stopped)
            return TWorkEnd::Stopped;
        const QString summaryLine = FromUtf8(CheckSummaryLine(summary, path));
        const QString missing = FromUtf8(MissingGlyphsLine(summary));
        Log(QString());
        Log(FromUtf8(kRule));
        Log(summaryLine);
        if (!missing.isEmpty())
            Log(missing);
        auto* window = new TfrmCheck(*FDialogs, file->path, findings, summaryLine, missing, this);
        connect(window, &TfrmCheck::OpenItem, this,
                [this](const QString& path, const QString& name, int id) { OpenWorkbench(path, name, id); });
        window->setWindowFlag(Qt::Window);
        window->show();
        return TWorkEnd::Done;
    });
}

void TfrmMain::actStatsClick()
{
    FRunner->Run(TCommand::Stats, [this]() -> TWorkEnd {
        const std::optional<TChosenFile> file = ChooseFileToRead(tr("Statistics: choose the file"));
        if (!file)
            return TWorkEnd::Done;
        const TFormat format = file->format;
        const std::string path = NativePath(file->path);
        TStatsCounter counter;
        const TWorkEnd counted = FRunner->InBackground([&](TReporter& reporter) {
            ReadUnits(path, format, reporter, [&](const TUnit& unit) { counter.Add(unit); });
            // Stopped, the reading ended there: a count of a part.
            return reporter.StopAsked() ? TWorkEnd::Stopped : TWorkEnd::Done;
        }, tr("Counting %1…").arg(QFileInfo(file->path).fileName()));
        if (counted == TWorkEnd::Stopped)
            return TWorkEnd::Stopped;
        Log(QString());
        Log(FromUtf8(kRule));
        Log(tr("Statistics of '%1':").arg(FromUtf8(path)));
        std::string text = FormatStats(counter.Stats(), false);
        while (!text.empty() && text.back() == '\n')
            text.pop_back();
        Log(FromUtf8(text));
        auto* window = new TfrmStats(file->path, counter.Stats(), this);
        connect(window, &TfrmStats::OpenDataFile, this, [this](const QString& path, const QString& name) {
            if (TfrmWorkbench* workbench = OpenWorkbench(path))
                workbench->ShowDataFile(name);
        });
        window->setWindowFlag(Qt::Window);
        window->show();
        return TWorkEnd::Done;
    });
}

}  // namespace glossmith
