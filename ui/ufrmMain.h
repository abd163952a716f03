// The main window: the menus, the four command buttons, the log, the status
// label and the two progress bars through which every command reports.
#pragma once

#include <QSize>
#include <QStringList>
#include <QWidget>
#include <chrono>
#include <functional>
#include <optional>
#include <memory>

#include "batch/commands.h"
#include "support/report.h"
#include "ui/dialogs.h"
#include "ui/progress.h"

class QAction;
class QLabel;
class QMenu;
class QMenuBar;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QSettings;

namespace glossmith {

class TThreadReporter;
struct TCheckOptions;

// The program's title: the main window's caption and the About window's heading.
QString ApplicationTitle();

// The settings file the window remembers its choices in (an INI file in the
// user's configuration folder; QSettings::setPath moves it, as the tests do).
std::unique_ptr<QSettings> OpenSettings();

class TfrmMain : public QWidget, public TReporter {
    Q_OBJECT

public:
    explicit TfrmMain(std::unique_ptr<TDialogs> dialogs, QWidget* parent = nullptr);
    ~TfrmMain() override;

    // Enables or disables btnDAT, btnXML, btnTranslate and btnAbout, in that
    // order, and the menu entries that start commands.
    void EnableButtons(bool enabled);

    // The exchange file the commands use, with its full path.
    QString ExchangeFile() const { return FExchangeFile; }

    // Pending events are processed, and the progress bars repainted, no more
    // often than this while a command runs.
    static constexpr std::chrono::milliseconds kRefreshInterval{40};

    // The area under the menu bar that the controls' places are given in.
    static constexpr QSize kClientSize{524, 368};

    // Controls, named as the window's layout names them.
    QMenuBar* mnuMain;
    QWidget* pnlClient;  // the client area under the menu bar
    QPushButton* btnDAT;
    QPushButton* btnXML;
    QPushButton* btnAbout;
    QPushButton* btnTranslate;
    QPlainTextEdit* memLog;
    QProgressBar* ProgressBar;
    QProgressBar* ProgressBarTotal;
    QLabel* lblFileName;

    // Menu entries.
    QMenu* mnuFile;
    QMenu* mnuTools;
    QMenu* mnuHelp;
    QAction* actOpenForTranslation;
    QAction* actExport;
    QAction* actImport;
    QAction* actDryRun;
    QAction* actExchangeFile;
    QAction* actExit;
    QAction* actConvert;
    QAction* actCheck;
    QAction* actStats;
    QAction* actMerge;
    QAction* actGuide;
    QAction* actAbout;

    // Opens a file in a translation workbench of its own (the one already
    // showing it, if any) and shows the item named, if any; nullptr when the
    // file cannot be read.
    class TfrmWorkbench* OpenWorkbench(const QString& path, const QString& fileName = {}, int id = -1);

public slots:
    void actOpenForTranslationClick();
    void btnDATClick();
    void btnXMLClick();
    void btnTranslateClick();
    void btnAboutClick();
    void actDryRunClick();
    void actExchangeFileClick();
    void actConvertClick();
    void actCheckClick();
    void actStatsClick();
    void actGuideClick();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    // While a command runs, asks whether to stop it after the current file
    // and then close; otherwise the window stays until the command ends.
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

    void DoLog(const std::string& line) override;
    // Warnings go to the log at once and are shown together in one
    // information box after the command.
    void DoWarn(const std::string& line) override;
    void DoSetStatus(const std::string& text) override;
    void DoSetMax(TProgress bar, long long max) override;
    void DoSetPosition(TProgress bar, long long position) override;
    void DoStep(TProgress bar) override;
    void DoProcessEvents() override;
    bool DoPaintsOnThisThread() const override { return true; }
    void DoSetBusy(bool busy) override;
    void DoBeginPhase(TPhase phase, const std::string& subject) override;

private:
    void ShowBars();
    // Shows the bars and lets pending events through, at most once per
    // kRefreshInterval.
    void Refresh();
    void ShowStatus();

    // The command that runs, for the question on closing, the log line when
    // it is stopped or fails, and the shares of its phases.
    enum class TCommand { None, Export, Import, DryRun, Merge, Convert, Check, Stats };
    // Thrown from ProcessEvents, where the core stands between two files
    // or items, to stop a command the user asked to stop. Not an error:
    // nothing in the core catches it as one.
    struct TStopRequest {};
    // Runs a command's work; an error that ends it is logged and reported,
    // not passed on, and a stop asked for by closing the window is logged,
    // then the window closes. The focus goes back where it was.
    template <typename F>
    void RunCommand(TCommand command, F&& work);
    // Runs work on a second thread, showing what it reports, with the
    // window busy meanwhile.
    void RunInBackground(const std::function<void(TReporter&)>& work, const std::function<void()>& tick = {});
    // The same for a step before the command's work (counting what a file
    // holds): the window busy, the command's progress left as it is.
    void WaitFor(const std::function<void(TReporter&)>& work);
    void ShowReport(TThreadReporter& reporter);
    void ApplyAnchors();
    void FitToScreen();

    // Settings and the paths of the commands.
    QString LastRoot() const;
    std::optional<QString> PickRoot(const QString& title);
    // A file to read in any translation format, the open dialog starting on
    // the exchange file; its format from the chosen type, else its name.
    struct TChosenFile {
        QString path;
        TFormat format;
    };
    std::optional<TChosenFile> ChooseFileToRead(const QString& title);
    // Asks whether to check against a glossary too, and reads the one
    // chosen into options; false when the choice was cancelled.
    bool ChooseGlossary(TCheckOptions& options);
    // The exchange file as the core is given it: its name alone when it is
    // in the current folder, so that the log names it as "export.xml".
    std::string CoreExchangeFile() const;
    void SetExchangeFile(const QString& path);
    // An import or dry run without the exchange file offers to choose one;
    // false when none was chosen.
    bool EnsureExchangeFile();
    // The folder the exchange file is written in must be writable; throws.
    void CheckExchangeFolder() const;
    // Tells of the data files a command could not read or replace.
    void ReportFailedFiles(TCommand command, const TFolderResult& result);

    std::unique_ptr<TDialogs> FDialogs;
    std::unique_ptr<QSettings> FSettings;
    TCommandState FState;  // myCollection and myCollectionTran
    TCommandProgress FProgress;
    std::chrono::steady_clock::time_point FLastRefresh{};
    std::size_t FLogLines = 0;  // lines the commands have written to the log
    QString FStatus;  // the status the core set
    QString FPhaseStatus;  // the phase's own status, shown in its place
    bool FBusy = false;
    bool FPlaced = false;  // placed at the first showing
    TCommand FCommand = TCommand::None;
    QString FMergeOutput;  // the merge's output file, for the log line when stopped
    bool FStopRequested = false;
    TThreadReporter* FBackground = nullptr;  // the reporter of work on a second thread
    QStringList FWarnings;  // the running command's warnings
    QString FExchangeFile;  // full path
    QString FOpenFileName;  // OpenDialog's file name, kept between uses
    QString FSaveFileName;  // SaveDialog's file name, kept between uses
};

}  // namespace glossmith
