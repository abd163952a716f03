// The main window: the four command buttons, the log, the status label and
// the two progress bars through which every command reports.
#pragma once

#include <QStringList>
#include <QWidget>
#include <chrono>
#include <memory>

#include "batch/commands.h"
#include "support/report.h"
#include "ui/dialogs.h"

class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

namespace glossmith {

// The program's title: the main window's caption and the About window's heading.
QString ApplicationTitle();

class TfrmMain : public QWidget, public TReporter {
    Q_OBJECT

public:
    explicit TfrmMain(std::unique_ptr<TDialogs> dialogs, QWidget* parent = nullptr);
    ~TfrmMain() override;

    // Enables or disables btnDAT, btnXML, btnTranslate and btnAbout, in that order.
    void EnableButtons(bool enabled);

    // Pending events are processed, and the progress bars repainted, no more
    // often than this while a command runs.
    static constexpr std::chrono::milliseconds kRefreshInterval{40};

    // Controls, named as the window's layout names them.
    QPushButton* btnDAT;
    QPushButton* btnXML;
    QPushButton* btnAbout;
    QPushButton* btnTranslate;
    QPlainTextEdit* memLog;
    QProgressBar* ProgressBar;
    QProgressBar* ProgressBarTotal;
    QLabel* lblFileName;

public slots:
    void btnDATClick();
    void btnXMLClick();
    void btnTranslateClick();
    void btnAboutClick();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    // While a command runs, asks whether to stop it after the current file
    // and then close; otherwise the window stays until the command ends.
    void closeEvent(QCloseEvent* event) override;

    void DoLog(const std::string& line) override;
    // Warnings are kept for one information box after the command; the log
    // stays as it is.
    void DoWarn(const std::string& line) override;
    void DoSetStatus(const std::string& text) override;
    void DoSetMax(TProgress bar, long long max) override;
    void DoSetPosition(TProgress bar, long long position) override;
    void DoStep(TProgress bar) override;
    void DoProcessEvents() override;
    void DoSetBusy(bool busy) override;

private:
    // A progress bar's value as the core sees it; the widget follows at the
    // refresh pace and whenever the maximum or the position is set.
    struct TBar {
        QProgressBar* widget = nullptr;
        long long max = 100;
        long long position = 0;
    };
    TBar& Bar(TProgress bar) { return bar == TProgress::Item ? FItemBar : FFileBar; }
    static void ShowBar(const TBar& bar);
    void RefreshBars();
    // Shows the bars and lets pending events through, at most once per
    // kRefreshInterval.
    void Refresh();
    void ShowStatus();

    // The command that runs, for the question on closing and the log line
    // when it is stopped.
    enum class TCommand { None, Export, Import, Merge };
    // Thrown from ProcessEvents, where the core stands between two files
    // or items, to stop a command the user asked to stop. Not an error:
    // nothing in the core catches it as one.
    struct TStopRequest {};
    // Runs a command's work; an error that ends it is reported, not passed
    // on, and a stop asked for by closing the window is logged, then the
    // window closes.
    template <typename F>
    void RunCommand(TCommand command, F&& work);
    void ApplyAnchors();

    std::unique_ptr<TDialogs> FDialogs;
    TCommandState FState;  // myCollection and myCollectionTran
    TBar FItemBar, FFileBar;
    std::chrono::steady_clock::time_point FLastRefresh{};
    std::size_t FLogLines = 0;  // lines the commands have written to the log
    QString FStatus;  // the status label's whole text; the label shows it elided
    bool FBusy = false;
    bool FPlaced = false;  // centred on the screen at the first showing
    TCommand FCommand = TCommand::None;
    QString FMergeOutput;  // the merge's output file, for the log line when stopped
    bool FStopRequested = false;
    QStringList FWarnings;      // the running command's warnings
    QString FOpenFileName;  // OpenDialog's file name, kept between uses
    QString FSaveFileName;  // SaveDialog's file name, kept between uses
};

}  // namespace glossmith
