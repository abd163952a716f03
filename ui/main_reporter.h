// SPDX-License-Identifier: MIT
// The main window's reporting surface: the log, the status label and the two
// bars through which every command of the core reports, and the busy state.
#pragma once

#include <QString>
#include <QStringList>
#include <chrono>
#include <deque>
#include <string>
#include <utility>
#include <functional>
#include <vector>

#include "support/report.h"
#include "ui/progress.h"

class QLabel;
class QPlainTextEdit;
class QProgressBar;

namespace glossmith {

class TThreadReporter;

// A line of the core in the window's words: the command line's ROOT names
// the folder chosen (or "the folder chosen" before one is), and options the
// window does not have are said as what the window does instead.
std::string InWindowWords(const std::string& line, const QString& root);

// The controls the reporter writes to, and what switches the window's
// command buttons and menu entries.
struct TReportSurface {
    QPlainTextEdit* memLog = nullptr;
    QLabel* lblFileName = nullptr;
    QProgressBar* ProgressBar = nullptr;       // the data file or phase at hand
    QProgressBar* ProgressBarTotal = nullptr;  // the whole command
    std::function<void(bool)> enableButtons;
};

class TMainReporter : public TReporter {
public:
    explicit TMainReporter(TReportSurface surface);

    // Pending events are processed, and the bars repainted, no more often
    // than this while a command runs.
    static constexpr std::chrono::milliseconds kRefreshInterval{40};

    // A command begins with the phases of its lower bar; it ends with both
    // bars empty.
    void Start(const std::vector<TCommandProgress::TShare>& phases);
    void End();
    bool Busy() const { return FBusy; }
    // A line that the log gets before the next line a command writes to it:
    // the start of the command, which a command that writes nothing (a
    // dialog cancelled) leaves out.
    void MarkStart(const QString& line) { FStartMark = line; }
    // The root folder the running command was given: what the core's
    // messages call ROOT, named so in the window.
    void SetRoot(const QString& root) { FRoot = root; }
    const QString& Root() const { return FRoot; }
    // What the status label shows when no command runs.
    void SetIdleStatus(const QString& text);
    // The status again, as the label's width allows.
    void ShowStatus();
    // The warnings of the running command, said again at its end.
    const QStringList& Warnings() const { return FWarnings; }
    // The user asked to stop the running command: StopAsked() says so from
    // now on (not while data files are being replaced), and the command
    // ends at the next place it lets events through, its result saying so.
    void RequestStop() { FStopRequested = true; }
    bool StopRequested() const { return FStopRequested; }
    bool ClearStopRequest();
    // What work on a second thread reported since the last call. Its log
    // lines and warnings go to the log a share at a time, so that hundreds
    // of thousands of them do not stop the window: ShowPending() shows the
    // next share; HasPending() tells whether any is left.
    void ShowReport(TThreadReporter& reporter);
    void ShowPending();
    bool HasPending() const { return !FPending.empty(); }
    // The busy look alone (cursor and buttons), for a step that runs on a
    // second thread before the command's own work.
    void SetBusyLook(bool busy);
    // Work on a second thread begins: its phase of the bars, and what the
    // status label says while it runs (the file being read otherwise).
    void BeginWork(TPhase phase, const QString& status);

protected:
    void DoLog(const std::string& line) override;
    // Warnings go to the log at once and are shown together after the
    // command.
    void DoWarn(const std::string& line) override;
    void DoSetStatus(const std::string& text) override;
    void DoSetMax(TProgress bar, long long max) override;
    void DoSetPosition(TProgress bar, long long position) override;
    void DoStep(TProgress bar) override;
    void DoProcessEvents() override;
    bool DoStopAsked() const override;
    bool DoPaintsOnThisThread() const override { return true; }
    void DoSetBusy(bool busy) override;
    void DoBeginPhase(TPhase phase, const std::string& subject) override;

private:
    void ShowBars();
    // Shows the bars and lets pending events through, at most once per
    // kRefreshInterval.
    void Refresh();

    TReportSurface FSurface;
    TCommandProgress FProgress;
    std::chrono::steady_clock::time_point FLastRefresh{};
    std::size_t FLogLines = 0;  // lines the commands have written to the log
    QString FStatus;            // the status the core set
    QString FPhaseStatus;       // the phase's own status, shown in its place
    QString FIdleStatus;
    QString FStartMark;
    QString FRoot;
    bool FBusy = false;
    bool FStopRequested = false;
    QStringList FWarnings;
    // Lines of work on a second thread not yet in the log, each with
    // whether it is a warning.
    std::deque<std::pair<std::string, bool>> FPending;
};

}  // namespace glossmith
