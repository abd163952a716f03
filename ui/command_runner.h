// SPDX-License-Identifier: MIT
// The runner of the main window's commands (their rows are in
// batch/command_table.h: the name, the phases of the lower bar, the question
// on closing while one runs and the log line when it is stopped): it starts
// them, reports how they end, and stops them when the user asks.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

#include "batch/command_table.h"
#include "ui/progress.h"

class QWidget;

namespace glossmith {

class TDialogs;
class TMainReporter;
class TReporter;
class TThreadReporter;

// The command's name as the window says it (its row's, translated).
QString WindowCommandName(TCommand command);

// How a command's work in the window ended: Stopped where its result says
// that a stop asked for ended it.
enum class TWorkEnd { Done, Stopped };

class TCommandRunner {
public:
    TCommandRunner(QWidget& window, TDialogs& dialogs, TMainReporter& reporter);

    // Runs a command's work. The log marks its start; an error that ends it
    // is logged and reported, not passed on; its warnings are shown once it
    // has ended; a stop asked for by closing the window is logged, then the
    // window closes. The focus goes back where it was.
    void Run(TCommand command, const std::function<TWorkEnd()>& work);
    // The file the running command writes, for its question on closing and
    // its log line when stopped.
    void SetSubject(const QString& subject) { FSubject = subject; }
    bool Running() const { return FCommand != TCommand::None || FBackground != nullptr; }
    // The window is being closed while a command runs: asks whether to stop
    // it (after the current file) and close.
    void AskToStop();

    // Runs work on a second thread, showing what it reports, with the window
    // busy meanwhile and the status line saying status; tick runs on the
    // window's thread about every refresh. Returns what work returns.
    TWorkEnd InBackground(const std::function<TWorkEnd(TReporter&)>& work, const QString& status,
                          const std::function<void()>& tick = {});
    // The same for a step before the command's work (counting what a file
    // holds): the window busy, the command's progress left as it is.
    // Stopped where a stop was asked for meanwhile: its work is a part.
    TWorkEnd WaitFor(const std::function<void(TReporter&)>& work);

private:
    void LogFailure(TCommand command, const QString& error);

    QWidget& FWindow;
    TDialogs& FDialogs;
    TMainReporter& FReporter;
    TCommand FCommand = TCommand::None;
    QString FSubject;
    TThreadReporter* FBackground = nullptr;  // the reporter of work on a second thread
    int FStarted = 0;  // commands the log marks the start of
};

}  // namespace glossmith
