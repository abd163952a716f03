// SPDX-License-Identifier: MIT
// The dialogs the commands ask their inputs from, and the boxes that tell the
// user what happened. The windows reach them through this interface only, so
// that tests can answer them in place of a user.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>

#include "formats/common.h"

class QFontMetrics;
class QWidget;

namespace glossmith {

// The kinds of file a file dialog offers.
enum class TFileTypes {
    Exchange,     // exchange files (*.xml), then all files
    Translation,  // every format convert reads and writes, then all files
    Text,         // text files, then all files
};

// One file dialog: what it shows at the start and, on return, the file type
// the user chose.
struct TFileRequest {
    QString title;  // empty: the platform's own
    QString fileName;  // the file the dialog starts with
    TFileTypes types = TFileTypes::Exchange;
    QString filter;  // the file type chosen (its name filter); on return the one the user chose
    bool mustExist = true;  // open dialogs: only an existing file can be chosen
};

// The name filters of a kind of file dialog, the first the default. The
// translation types are the formats' table's (formats/registry.h), one per
// format with its extensions; a format told by its content also shows .txt
// (a spreadsheet's "Unicode Text").
QStringList NameFilters(TFileTypes types);
// The format a name filter of the translation types stands for; false for
// "All files".
bool FormatOfFilter(const QString& filter, TFormat& format);
// The name filter of a format, for the dialog to start with.
QString FilterOfFormat(TFormat format);
// The format of a file to read: the one its extension names, else the one
// its content shows (a spreadsheet's .txt), else the type chosen in the
// dialog; false when none tells.
bool FormatToRead(const QString& path, const QString& filter, TFormat& format);
// The format of a file to write, and its name: the one its extension names,
// whatever type the dialog showed (de.po is written as PO); a name without
// an extension takes the type chosen and gets its extension (de → de.csv);
// another extension (.txt) takes the type chosen. False when none tells.
bool FormatToWrite(QString& path, const QString& filter, TFormat& format);
// What to do when neither the name nor the type chosen tells a format.
QString NoFormatHint();

// A box's text cut to at most maxLines lines as a box shows them (a long
// paragraph counts as the lines it wraps to at width pixels in metrics),
// ending "and N more (see the log)" where lines were left out.
QString LimitLines(const QString& text, int maxLines, const QFontMetrics& metrics, int width);

class TDialogs {
public:
    virtual ~TDialogs() = default;

    // Folder picker opening on start (the folder selected), with the title
    // saying which command asks; nothing on cancel.
    virtual std::optional<QString> PickFolder(QWidget* parent, const QString& title, const QString& start) = 0;
    // Open and save dialogs; nothing on cancel. The save dialog asks before
    // overwriting an existing file.
    virtual std::optional<QString> OpenFile(QWidget* parent, TFileRequest& request) = 0;
    virtual std::optional<QString> SaveFile(QWidget* parent, TFileRequest& request) = 0;
    // The report of an error that ended a command.
    virtual void ShowError(QWidget* parent, const QString& text) = 0;
    // A command that finished but did not do all it should have.
    virtual void ShowWarning(QWidget* parent, const QString& text) = 0;
    // Information after a command that finished, such as its warnings.
    virtual void ShowInformation(QWidget* parent, const QString& text) = 0;
    // A question with the given answers, the first the default; the index
    // of the answer, or escape when the box is closed without one.
    virtual int Ask(QWidget* parent, const QString& text, const QStringList& answers, int escape) = 0;
    // Asked when the window is closed while a command runs: true to stop
    // the command after the current file and close, false to keep running.
    virtual bool AskStop(QWidget* parent, const QString& text) = 0;
};

// The platform's dialogs. Every box shows plain text that can be selected
// and copied; boxes and dialogs fit the screen and are centred on their
// parent.
class TQtDialogs : public TDialogs {
public:
    std::optional<QString> PickFolder(QWidget* parent, const QString& title, const QString& start) override;
    std::optional<QString> OpenFile(QWidget* parent, TFileRequest& request) override;
    std::optional<QString> SaveFile(QWidget* parent, TFileRequest& request) override;
    void ShowError(QWidget* parent, const QString& text) override;
    void ShowWarning(QWidget* parent, const QString& text) override;
    void ShowInformation(QWidget* parent, const QString& text) override;
    int Ask(QWidget* parent, const QString& text, const QStringList& answers, int escape) override;
    bool AskStop(QWidget* parent, const QString& text) override;
};

}  // namespace glossmith
