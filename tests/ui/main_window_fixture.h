// SPDX-License-Identifier: MIT
// What the main window's tests share: dialogs answered from a script, the
// window with its reporter watched, and a test folder with a game's data.
#pragma once

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QTableView>
#include <QTableWidget>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QRegularExpression>
#include <QPushButton>
#include <QScrollBar>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <deque>
#include <functional>
#include <filesystem>
#include <map>

#include "batch/convert.h"
#include "batch/export.h"
#include "data/datafile.h"
#include "data/exchange.h"
#include "data/items.h"
#include "tests/test_helpers.h"
#include "ui/dialogs.h"
#include "ui/ufrmAbout.h"
#include "ui/ufrmCheck.h"
#include "ui/ufrmStats.h"
#include "ui/main_reporter.h"
#include "ui/ufrmMain.h"

namespace fs = std::filesystem;


namespace glossmith::test {

const QString kExportTitle = QStringLiteral("Export: choose the folder with the extracted data files");
const QString kImportTitle = QStringLiteral("Import: choose the folder with the extracted data files");
const QString kLogRule = QString(47, QLatin1Char('-'));

// Answers the window's dialogs from a script and records what was asked.
class TScriptedDialogs : public TDialogs {
public:
    struct TCall {
        QString kind;  // "folder", "open", "save"
        QString argument;  // the starting file name (the title for the folder picker)
        bool busy;  // the busy cursor was on while the dialog was shown
        QString title;
        QString start;  // the folder picker's starting folder
    };
    std::deque<std::optional<QString>> answers;
    std::deque<QString> filters;  // the file types chosen, where the script says; else as offered
    std::vector<TCall> calls;
    QStringList errors, warnings, information, questions;
    std::vector<QStringList> answerLists;  // the buttons of each question, the first the default
    std::deque<int> askAnswers;  // to Ask(); the escape answer when none is left
    std::deque<bool> stopAnswers;  // to the question on closing; keep running when none is left
    QStringList stopQuestions;

    std::optional<QString> PickFolder(QWidget*, const QString& title, const QString& start) override
    {
        return Answer("folder", title, title, start);
    }
    std::optional<QString> OpenFile(QWidget*, TFileRequest& request) override { return File("open", request); }
    std::optional<QString> SaveFile(QWidget*, TFileRequest& request) override { return File("save", request); }
    void ShowError(QWidget*, const QString& text) override { errors << text; }
    void ShowWarning(QWidget*, const QString& text) override { warnings << text; }
    void ShowInformation(QWidget*, const QString& text) override { information << text; }
    int Ask(QWidget*, const QString& text, const QStringList& buttons, int escape) override
    {
        questions << text;
        answerLists.push_back(buttons);
        if (askAnswers.empty())
            return escape;
        const int answer = askAnswers.front();
        askAnswers.pop_front();
        return answer;
    }
    bool AskStop(QWidget*, const QString& text) override
    {
        stopQuestions << text;
        if (stopAnswers.empty())
            return false;
        const bool answer = stopAnswers.front();
        stopAnswers.pop_front();
        return answer;
    }

private:
    std::optional<QString> File(const char* kind, TFileRequest& request)
    {
        if (!filters.empty()) {
            request.filter = filters.front();
            filters.pop_front();
        }
        return Answer(kind, request.fileName, request.title, QString());
    }
    std::optional<QString> Answer(const char* kind, const QString& argument, const QString& title, const QString& start)
    {
        calls.push_back({QString::fromLatin1(kind), argument, QApplication::overrideCursor() != nullptr, title, start});
        if (answers.empty())
            return std::nullopt;
        std::optional<QString> answer = answers.front();
        answers.pop_front();
        return answer;
    }
};

// Counts events of one type that reach a widget.
class TEventCounter : public QObject {
public:
    TEventCounter(QWidget* widget, QEvent::Type type) : FType(type) { widget->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == FType)
            ++count;
        return false;
    }

private:
    QEvent::Type FType;
};

// What the tests watch of a command: a hook that sees every log line, one
// after each step, and the times the core let events through, by phase.
// The tests act at a known point of a command through them.
struct TWatch {
    std::function<void(const std::string&)> onLog;
    std::function<void(TPhase)> onStep;  // after each step, with the phase it is in
    std::map<TPhase, int> eventsInPhase;
    TMainReporter* reporter = nullptr;  // the window's
};

// The window's reporter, telling the watch what the core reports.
class TWatchedReporter : public TMainReporter {
public:
    TWatchedReporter(const TReportSurface& surface, TWatch& watch) : TMainReporter(surface), FWatch(watch) {}

protected:
    void DoLog(const std::string& line) override
    {
        TMainReporter::DoLog(line);
        if (FWatch.onLog)
            FWatch.onLog(line);
    }
    void DoBeginPhase(TPhase phase, const std::string& subject) override
    {
        FPhase = phase;
        FWatch.eventsInPhase.emplace(phase, 0);
        TMainReporter::DoBeginPhase(phase, subject);
    }
    void DoStep(TProgress bar) override
    {
        TMainReporter::DoStep(bar);
        if (FWatch.onStep)
            FWatch.onStep(FPhase);
    }
    void DoProcessEvents() override
    {
        if (FWatch.eventsInPhase.count(FPhase))
            ++FWatch.eventsInPhase[FPhase];
        TMainReporter::DoProcessEvents();
    }

private:
    TWatch& FWatch;
    TPhase FPhase = TPhase::ReadDataFiles;
};

// The main window with its reporter watched, and its controls found by the
// names its layout gives them.
class TWatchedWindow : public TWatch, public TfrmMain {
public:
    explicit TWatchedWindow(std::unique_ptr<TDialogs> dialogs)
        : TfrmMain(std::move(dialogs), [this](const TReportSurface& surface) {
              auto made = std::make_unique<TWatchedReporter>(surface, static_cast<TWatch&>(*this));
              reporter = made.get();
              return made;
          })
    {
    }

    template <typename T>
    T* Find(const char* name) const
    {
        T* found = findChild<T*>(QString::fromLatin1(name));
        if (found == nullptr)
            qFatal("no control %s", name);
        return found;
    }

    QMenuBar* const mnuMain = Find<QMenuBar>("mnuMain");
    QWidget* const pnlClient = Find<QWidget>("pnlClient");
    QPushButton* const btnDAT = Find<QPushButton>("btnDAT");
    QPushButton* const btnXML = Find<QPushButton>("btnXML");
    QPushButton* const btnAbout = Find<QPushButton>("btnAbout");
    QPushButton* const btnTranslate = Find<QPushButton>("btnTranslate");
    QPlainTextEdit* const memLog = Find<QPlainTextEdit>("memLog");
    QProgressBar* const ProgressBar = Find<QProgressBar>("ProgressBar");
    QProgressBar* const ProgressBarTotal = Find<QProgressBar>("ProgressBarTotal");
    QLabel* const lblFileName = Find<QLabel>("lblFileName");
    QMenu* const mnuFile = Find<QMenu>("mnuFile");
    QMenu* const mnuTools = Find<QMenu>("mnuTools");
    QMenu* const mnuHelp = Find<QMenu>("mnuHelp");
    QAction* const actExport = Find<QAction>("actExport");
    QAction* const actImport = Find<QAction>("actImport");
    QAction* const actDryRun = Find<QAction>("actDryRun");
    QAction* const actExchangeFile = Find<QAction>("actExchangeFile");
    QAction* const actConvert = Find<QAction>("actConvert");
    QAction* const actCheck = Find<QAction>("actCheck");
    QAction* const actStats = Find<QAction>("actStats");
    QAction* const actMerge = Find<QAction>("actMerge");
};

// How far apart the centres of two rectangles are, along the worse axis.
int CentreDistance(const QRect& a, const QRect& b)
{
    const QPoint d = a.center() - b.center();
    return std::max(std::abs(d.x()), std::abs(d.y()));
}

// Spins for a while without letting any event through, as the core does
// inside one data file.
void BusyFor(std::chrono::microseconds time)
{
    const auto until = std::chrono::steady_clock::now() + time;
    while (std::chrono::steady_clock::now() < until) {
    }
}

// Every line of the log.
QStringList AllLogLines(const TWatchedWindow& w)
{
    QStringList lines = w.memLog->toPlainText().split(QLatin1Char('\n'));
    if (lines == QStringList{QString()})
        lines.clear();
    return lines;
}

// A line that marks the start of a command: "=== Export, started at 17:42:05 ===".
bool IsStartMark(const QString& line)
{
    static const QRegularExpression mark(QStringLiteral("^=== .+, started at \\d\\d:\\d\\d:\\d\\d ===$"));
    return mark.match(line).hasMatch();
}

// The lines the commands wrote, without the marks of their starts (and the
// empty line before each).
QStringList LogLines(const TWatchedWindow& w)
{
    QStringList lines;
    for (const QString& line : AllLogLines(w))
        if (IsStartMark(line)) {
            if (!lines.isEmpty() && lines.constLast().isEmpty())
                lines.removeLast();
        } else {
            lines << line;
        }
    return lines;
}

std::string Utf8(const QString& text)
{
    return text.toStdString();
}

std::vector<std::string> DataFileTexts(const std::string& path, const std::string& relativeName)
{
    TMyItems items;
    TNullReporter quiet;
    ReadDataFile(items, quiet, path, relativeName);
    std::vector<std::string> texts;
    items.ForEach([&](const TMyItem& item) { texts.push_back(item.ItemValue()); });
    return texts;
}

std::size_t ExchangeItemCount(const std::string& path)
{
    TMyItems items;
    TNullReporter quiet;
    LoadItemsFromXML(items, quiet, path);
    return items.Count();
}

// The test folder (its work/ the current folder, its settings/ the
// settings') and a fresh window shown in it, for every test.
class TMainWindowFixture {
protected:
    std::unique_ptr<QTemporaryDir> FDir;
    std::unique_ptr<TWatchedWindow> FWindow;
    TScriptedDialogs* FDialogs = nullptr;
    QString FOldCurrent;

    QString Path(const QString& relative) const { return FDir->filePath(relative); }
    std::string StdPath(const QString& relative) const { return Utf8(Path(relative)); }

    // A root with one data file directly in it and one in a subfolder.
    void MakeRoot()
    {
        WriteFile(StdPath("root/menu.std"), WellFormedDataFile({"New Game", "Options"}));
        WriteFile(StdPath("root/text/dialog.std"), WellFormedDataFile({"Hello, new kid.", "Ça va?"}));
    }

    // A root, its export with one translation as work/export.xml, and the
    // same as a PO file, work/fr.po.
    void MakeTranslatedExchangeFile()
    {
        MakeRoot();
        TCommandState state;
        TNullReporter quiet;
        ExportCommand(state, quiet, StdPath("root"), StdPath("work/export.xml"));
        TMyItems items;
        LoadItemsFromXML(items, quiet, StdPath("work/export.xml"));
        items.GetByID("menu.std", 0)->SetItemTranslation("Nouvelle partie");
        SaveItemsToXML(items, quiet, StdPath("work/export.xml"));
        TConvertOptions options;
        ConvertFile(StdPath("work/export.xml"), StdPath("work/fr.po"), options, quiet);
    }

    // Idle: every button enabled, default cursor, bars at 0, status empty.
    void CheckIdle()
    {
        QVERIFY(FWindow->btnDAT->isEnabled());
        QVERIFY(FWindow->btnXML->isEnabled());
        QVERIFY(FWindow->btnAbout->isEnabled());
        QVERIFY(FWindow->btnTranslate->isEnabled());
        QCOMPARE(QApplication::overrideCursor(), nullptr);
        QCOMPARE(FWindow->ProgressBar->value(), 0);
        QCOMPARE(FWindow->ProgressBarTotal->value(), 0);
        // When idle the status line names the exchange file in use.
        QCOMPARE(FWindow->lblFileName->text() + FWindow->lblFileName->toolTip(),
                 "Exchange file: " + QDir::toNativeSeparators(FWindow->ExchangeFile()));
    }


    void Init()
    {
        FDir = std::make_unique<QTemporaryDir>();
        QVERIFY(FDir->isValid());
        QVERIFY(QDir().mkpath(Path("work")));
        // Each test starts with no settings, and leaves the user's alone.
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, Path("settings"));
        FOldCurrent = QDir::currentPath();
        QVERIFY(QDir::setCurrent(Path("work")));
#ifdef _WIN32
        // The tests' exchange file is in the test folder; the window's own
        // default on Windows is in the user's documents.
        OpenSettings()->setValue(QStringLiteral("exchangeFile"), Path("work/export.xml"));
#endif
        OpenWindow();
    }

    // A new window, as after a restart.
    void OpenWindow()
    {
        FWindow.reset();
        auto dialogs = std::make_unique<TScriptedDialogs>();
        FDialogs = dialogs.get();
        FWindow = std::make_unique<TWatchedWindow>(std::move(dialogs));
        FWindow->show();
        QVERIFY(QTest::qWaitForWindowExposed(FWindow.get()));
    }

    void Cleanup()
    {
        FWindow.reset();
        QDir::setCurrent(FOldCurrent);
        FDir.reset();
    }
};

}  // namespace glossmith::test
