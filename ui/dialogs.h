// The dialogs the commands ask their inputs from, and the error report. The
// window reaches them through this interface only, so that tests can answer
// them in place of a user.
#pragma once

#include <QString>
#include <optional>

class QWidget;

namespace glossmith {

class TDialogs {
public:
    virtual ~TDialogs() = default;

    // Folder picker; nothing on cancel.
    virtual std::optional<QString> PickFolder(QWidget* parent, const QString& title) = 0;
    // Open dialog for an exchange file, starting with fileName; nothing on cancel.
    virtual std::optional<QString> OpenFile(QWidget* parent, const QString& fileName) = 0;
    // Save dialog for an exchange file, starting with fileName; asks before
    // overwriting an existing file; nothing on cancel.
    virtual std::optional<QString> SaveFile(QWidget* parent, const QString& fileName) = 0;
    // The report of an error that ended a command.
    virtual void ShowError(QWidget* parent, const QString& text) = 0;
    // Asked when the window is closed while a command runs: true to stop
    // the command after the current file and close, false to keep running.
    virtual bool AskStop(QWidget* parent, const QString& text) = 0;
    // Information after a command that finished, such as its warnings.
    virtual void ShowInformation(QWidget* parent, const QString& text) = 0;
};

// The platform's dialogs.
class TQtDialogs : public TDialogs {
public:
    std::optional<QString> PickFolder(QWidget* parent, const QString& title) override;
    std::optional<QString> OpenFile(QWidget* parent, const QString& fileName) override;
    std::optional<QString> SaveFile(QWidget* parent, const QString& fileName) override;
    void ShowError(QWidget* parent, const QString& text) override;
    bool AskStop(QWidget* parent, const QString& text) override;
    void ShowInformation(QWidget* parent, const QString& text) override;
};

}  // namespace glossmith
