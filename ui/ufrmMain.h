// SPDX-License-Identifier: MIT
// The main window: the menus, the four command buttons, the log, the status
// label and the two progress bars through which every command reports (the
// reporter, ui/main_reporter.h), the commands' dialogs (each command run by
// ui/command_runner.h) and what it remembers (ui/settings.h).
//
// Members in ui/: controls carry their kind's prefix (btn, mem, lbl, mnu, act,
// pnl, grd, cbx; the progress bars keep the layout's names), other private
// fields an F prefix, fields of plain structs no prefix.
#pragma once

#include <QSize>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "batch/command_frame.h"
#include "batch/convert.h"
#include "batch/walk.h"
#include "formats/common.h"
#include "ui/command_runner.h"
#include "ui/dialogs.h"
#include "ui/main_reporter.h"
#include "ui/settings.h"

class QAction;
class QLabel;
class QMenu;
class QMenuBar;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

namespace glossmith {

struct TCheckOptions;
class TfrmWorkbench;

// The program's title: the main window's caption and the About window's heading.
QString ApplicationTitle();

class TfrmMain : public QWidget {
    Q_OBJECT

public:
    // Makes the window's reporter over its controls; tests and the
    // benchmark give one that watches what the core reports.
    using TReporterMaker = std::function<std::unique_ptr<TMainReporter>(const TReportSurface&)>;

    explicit TfrmMain(std::unique_ptr<TDialogs> dialogs, QWidget* parent = nullptr);
    TfrmMain(std::unique_ptr<TDialogs> dialogs, const TReporterMaker& makeReporter, QWidget* parent = nullptr);
    ~TfrmMain() override;

    // Enables or disables btnDAT, btnXML, btnTranslate and btnAbout, in that
    // order, and the menu entries that start commands.
    void EnableButtons(bool enabled);

    // The exchange file the commands use, with its full path.
    QString ExchangeFile() const { return FExchangeFile; }

    static constexpr std::chrono::milliseconds kRefreshInterval = TMainReporter::kRefreshInterval;

    // The area under the menu bar that the controls' places are given in:
    // the window's size as it first opens, and the least it can be made
    // (smaller only where the screen is).
    static constexpr QSize kClientSize{524, 368};

    // Opens a file in a translation workbench of its own (the one already
    // showing it, if any) and shows the item named, if any; nullptr when the
    // file cannot be read.
    TfrmWorkbench* OpenWorkbench(const QString& path, const QString& fileName = {}, int id = -1);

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

private:
    void CreateControls();
    void CreateMenus();
    void ApplyAnchors();
    void FitToScreen();
    void Log(const QString& line);

    // Paths of the commands.
    std::optional<QString> PickRoot(const QString& title);
    // A file to read in any translation format, the open dialog starting on
    // the exchange file; its format from its name, else its content, else
    // the type chosen in the dialog.
    struct TChosenFile {
        QString path;
        TFormat format;
    };
    std::optional<TChosenFile> ChooseFileToRead(const QString& title);
    // The convert's two files and their formats.
    struct TConvertFiles {
        QString input, output;
        TFormat from, to;
    };
    std::optional<TConvertFiles> ChooseConvertFiles();
    // Asks the user a question on the conversion's thread: its text, the
    // answers (the first the default), the answer that means yes, the one
    // Escape gives.
    using TConvertAsk = std::function<bool(const QString&, const QStringList&, int, int)>;
    static void SetConvertQuestions(TConvertOptions& options, const TConvertAsk& ask, const QString& inName,
                                    const QString& outName);
    // Asks whether to check against a glossary too, and reads the one
    // chosen into options; false when the choice was cancelled.
    bool ChooseGlossary(TCheckOptions& options);
    // The exchange file as the core is given it: its name alone when it is
    // in the current folder, so that the log names it as "export.xml".
    std::string CoreExchangeFile() const;
    void SetExchangeFile(const QString& path);
    void ShowIdleStatus();
    // An import or dry run without the exchange file offers to choose one;
    // false when none was chosen.
    bool EnsureExchangeFile();
    // The folder the exchange file is written in must be writable; throws.
    void CheckExchangeFolder() const;
    // Tells of the data files a command could not read or replace.
    void ReportFailedFiles(TCommand command, const TFolderResult& result);

    // Controls, named as the window's layout names them.
    QMenuBar* mnuMain = nullptr;
    QWidget* pnlClient = nullptr;  // the client area under the menu bar
    QPushButton* btnDAT = nullptr;
    QPushButton* btnXML = nullptr;
    QPushButton* btnAbout = nullptr;
    QPushButton* btnTranslate = nullptr;
    QPlainTextEdit* memLog = nullptr;
    QProgressBar* ProgressBar = nullptr;
    QProgressBar* ProgressBarTotal = nullptr;
    QLabel* lblFileName = nullptr;

    // Menu entries.
    QMenu* mnuFile = nullptr;
    QMenu* mnuTools = nullptr;
    QMenu* mnuHelp = nullptr;
    QAction* actOpenForTranslation = nullptr;
    QAction* actExport = nullptr;
    QAction* actImport = nullptr;
    QAction* actDryRun = nullptr;
    QAction* actExchangeFile = nullptr;
    QAction* actExit = nullptr;
    QAction* actConvert = nullptr;
    QAction* actCheck = nullptr;
    QAction* actStats = nullptr;
    QAction* actMerge = nullptr;
    QAction* actGuide = nullptr;
    QAction* actAbout = nullptr;

    std::unique_ptr<TDialogs> FDialogs;
    TWindowSettings FSettings;
    std::unique_ptr<TMainReporter> FReporter;
    std::unique_ptr<TCommandRunner> FRunner;
    TCommandState FState;  // myCollection and myCollectionTran
    bool FPlaced = false;  // placed at the first showing
    QString FExchangeFile;  // full path
    QString FOpenFileName;  // OpenDialog's file name, kept between uses
    QString FSaveFileName;  // SaveDialog's file name, kept between uses
};

}  // namespace glossmith
