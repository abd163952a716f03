// SPDX-License-Identifier: MIT
#include "batch/command_table.h"

#include <cstddef>

// The window's texts are marked as Qt's lupdate knows them, without Qt: the
// core never includes it.
#ifndef QT_TRANSLATE_NOOP
#define QT_TRANSLATE_NOOP(context, text) text
#endif
#ifndef QT_TRANSLATE_N_NOOP
#define QT_TRANSLATE_N_NOOP(context, text) text
#endif

namespace glossmith {

namespace {

const char* const kNothingWritten = "nothing was written";
const char* const kAnyQuestion = QT_TRANSLATE_NOOP("TfrmMain", "%2 is running.\n\nStop it and close the window?");
const char* const kAnyStopped = QT_TRANSLATE_NOOP("TfrmMain", "%2 stopped by the user; nothing was written.");

}  // namespace

const std::vector<TCommandRow>& Commands()
{
    static const std::vector<TCommandRow> rows = {
        // The window's About box and the like: no phases, no file.
        {TCommand::None, "", "", kNothingWritten, "", "", {}, kAnyQuestion, kAnyStopped, ""},
        {TCommand::Export, "export", "", "'%1' was not written", "could not be read completely",
         QT_TRANSLATE_NOOP("TfrmMain", "Export"),
         {{TPhase::ReadDataFiles, 80}, {TPhase::WriteExchange, 20}},
         QT_TRANSLATE_NOOP("TfrmMain", "An export is running.\n\nStop it after the current file and close the "
                                       "window? '%1' will not be written."),
         QT_TRANSLATE_NOOP("TfrmMain", "Export stopped by the user; '%1' was not written."),
         QT_TRANSLATE_N_NOOP("glossmith::TfrmMain", "%n data file(s) could not be read completely; their "
                                                    "entries are missing from '%1':")},
        // The exchange file is read beside the rebuild.
        {TCommand::Import, "import", "", "no data file was changed", "could not be replaced",
         QT_TRANSLATE_NOOP("TfrmMain", "Import"),
         {{TPhase::RebuildDataFiles, 80}, {TPhase::ReplaceDataFiles, 20}},
         QT_TRANSLATE_NOOP("TfrmMain", "An import is running.\n\nStop it after the current file and close the "
                                       "window? No data file will be changed."),
         QT_TRANSLATE_NOOP("TfrmMain", "Import stopped by the user; no data file was changed."),
         QT_TRANSLATE_N_NOOP("glossmith::TfrmMain",
                             "%n data file(s) could not be replaced and keep their old text:")},
        {TCommand::DryRun, "import", "--dry-run", "no data file was changed", "",
         QT_TRANSLATE_NOOP("TfrmMain", "Dry run"), {{TPhase::RebuildDataFiles, 100}}, kAnyQuestion, kAnyStopped,
         ""},
        // The older file's translations are read first; the fresh file then
        // goes item by item to the output.
        {TCommand::Merge, "merge", "", "'%1' was not written", "",
         QT_TRANSLATE_NOOP("TfrmMain", "Carrying translations"),
         {{TPhase::LoadExchange, 40}, {TPhase::WriteExchange, 60}},
         QT_TRANSLATE_NOOP("TfrmMain", "A merge is running.\n\nStop it and close the window? '%1' will not be "
                                       "written."),
         QT_TRANSLATE_NOOP("TfrmMain", "Merge stopped by the user; '%1' was not written."), ""},
        {TCommand::Convert, "convert", "", kNothingWritten, "", QT_TRANSLATE_NOOP("TfrmMain", "Convert"),
         {{TPhase::LoadExchange, 100}}, kAnyQuestion, kAnyStopped, ""},
        {TCommand::Check, "check", "", kNothingWritten, "", QT_TRANSLATE_NOOP("TfrmMain", "Check"),
         {{TPhase::LoadExchange, 100}}, kAnyQuestion, kAnyStopped, ""},
        {TCommand::Stats, "stats", "", kNothingWritten, "", QT_TRANSLATE_NOOP("TfrmMain", "Statistics"),
         {{TPhase::LoadExchange, 100}}, kAnyQuestion, kAnyStopped, ""},
    };
    return rows;
}

const TCommandRow& CommandRow(TCommand command)
{
    return Commands()[static_cast<std::size_t>(command)];
}

std::string FillSubject(const std::string& text, const std::string& subject)
{
    std::string out;
    out.reserve(text.size() + subject.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 1 < text.size() && text[i + 1] == '1') {
            out += subject;
            ++i;
        } else
            out += text[i];
    }
    return out;
}

}  // namespace glossmith
