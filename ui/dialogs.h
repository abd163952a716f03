// The dialogs the commands ask their inputs from, and the boxes that tell the
// user what happened. The windows reach them through this interface only, so
// that tests can answer them in place of a user.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>

#include "formats/common.h"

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

// The name filters of a kind of file dialog, the first the default.
QStringList NameFilters(TFileTypes types);
// The format a translation file is in: the file type chosen in the dialog,
// else the file's extension; false when neither tells.
bool FormatOfChoice(const QString& path, const QString& filter, TFormat& format);
// The name filter of a format, for the dialog to start with.
QString FilterOfFormat(TFormat format);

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
