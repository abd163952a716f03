// SPDX-License-Identifier: MIT
// The main window's commands, one row each (its name, the phases of its
// lower bar, the question on closing while it runs and the log line when it
// is stopped), and the runner that starts them, reports how they end, and
// stops them when the user asks.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

#include "ui/progress.h"

class QWidget;

namespace glossmith {

class TDialogs;
class TMainReporter;
class TReporter;
class TThreadReporter;

enum class TWindowCommand { None, Export, Import, DryRun, Merge, Convert, Check, Stats };

struct TWindowCommandRow {
    TWindowCommand command;
    // What the log calls it: "Export failed: …", "=== Export, started at …".
    const char* name;
    std::vector<TCommandProgress::TShare> phases;
    // Asked on closing while it runs, and logged when it was stopped; %1 is
    // the file it writes (see TCommandRunner::SetSubject), %2 its name.
    const char* closeQuestion;
    const char* stopLine;
};

// Every command, in the order of TWindowCommand.
const std::vector<TWindowCommandRow>& WindowCommands();
const TWindowCommandRow& WindowCommand(TWindowCommand command);
// The command's name as the window says it.
QString WindowCommandName(TWindowCommand command);

class TCommandRunner {
public:
    TCommandRunner(QWidget& window, TDialogs& dialogs, TMainReporter& reporter);

    // Runs a command's work. The log marks its start; an error that ends it
    // is logged and reported, not passed on; its warnings are shown once it
    // has ended; a stop asked for by closing the window is logged, then the
    // window closes. The focus goes back where it was.
    void Run(TWindowCommand command, const std::function<void()>& work);
    // The file the running command writes, for its question on closing and
    // its log line when stopped.
    void SetSubject(const QString& subject) { FSubject = subject; }
    bool Running() const { return FCommand != TWindowCommand::None || FBackground != nullptr; }
    // The window is being closed while a command runs: asks whether to stop
    // it (after the current file) and close.
    void AskToStop();

    // Runs work on a second thread, showing what it reports, with the window
    // busy meanwhile and the status line saying status; tick runs on the
    // window's thread about every refresh.
    void InBackground(const std::function<void(TReporter&)>& work, const QString& status,
                      const std::function<void()>& tick = {});
    // The same for a step before the command's work (counting what a file
    // holds): the window busy, the command's progress left as it is.
    void WaitFor(const std::function<void(TReporter&)>& work);

private:
    void LogFailure(TWindowCommand command, const QString& error);

    QWidget& FWindow;
    TDialogs& FDialogs;
    TMainReporter& FReporter;
    TWindowCommand FCommand = TWindowCommand::None;
    QString FSubject;
    TThreadReporter* FBackground = nullptr;  // the reporter of work on a second thread
    int FStarted = 0;  // commands the log marks the start of
};

}  // namespace glossmith
