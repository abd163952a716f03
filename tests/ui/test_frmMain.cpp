// The main window, driven through its buttons with scripted dialogs.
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

using namespace glossmith;
using glossmith::test::ReadFile;
using glossmith::test::WellFormedDataFile;
using glossmith::test::WriteFile;
namespace fs = std::filesystem;

namespace {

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

}  // namespace

class TestFrmMain : public QObject {
    Q_OBJECT

private:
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

private slots:
    void init()
    {
        FDir = std::make_unique<QTemporaryDir>();
        QVERIFY(FDir->isValid());
        QVERIFY(QDir().mkpath(Path("work")));
        // Each test starts with no settings, and leaves the user's alone.
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, Path("settings"));
        FOldCurrent = QDir::currentPath();
        QVERIFY(QDir::setCurrent(Path("work")));
        auto dialogs = std::make_unique<TScriptedDialogs>();
        FDialogs = dialogs.get();
        FWindow = std::make_unique<TWatchedWindow>(std::move(dialogs));
        FWindow->show();
        QVERIFY(QTest::qWaitForWindowExposed(FWindow.get()));
    }

    void cleanup()
    {
        FWindow.reset();
        QDir::setCurrent(FOldCurrent);
        FDir.reset();
    }

    void layout()
    {
        QCOMPARE(FWindow->windowTitle(), QStringLiteral("South Park™: The Stick of Truth™ PS3 Glossmith"));
        // The controls' area is the one they are placed for, under the menu bar.
        const int menuHeight = FWindow->mnuMain->height();
        QVERIFY(menuHeight > 0);
        QCOMPARE(FWindow->mnuMain->geometry(), QRect(0, 0, 524, menuHeight));
        QCOMPARE(FWindow->pnlClient->geometry(), QRect(0, menuHeight, 524, 368));
        QCOMPARE(FWindow->size(), QSize(524, 368 + menuHeight));
        // It opens at the layout's size, the least it can be made; it can
        // be made larger.
        QCOMPARE(FWindow->minimumSize(), QSize(524, 368 + menuHeight));
        QCOMPARE(FWindow->maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
        struct TRow {
            QWidget* widget;
            QRect rect;
            QString caption;
        };
        const TRow rows[] = {
            {FWindow->btnDAT, {8, 8, 150, 25}, "&export to xml"},
            {FWindow->btnXML, {167, 8, 150, 25}, "&import from xml"},
            {FWindow->btnAbout, {432, 8, 78, 25}, "&About"},
            {FWindow->btnTranslate, {336, 8, 71, 25}, "t&ranslate"},
            {FWindow->memLog, {8, 39, 503, 260}, ""},
            {FWindow->ProgressBar, {8, 305, 502, 18}, ""},
            {FWindow->ProgressBarTotal, {8, 326, 502, 18}, ""},
            {FWindow->lblFileName, {8, 350, 503, 13}, ""},
        };
        for (const TRow& row : rows) {
            QCOMPARE(row.widget->geometry(), row.rect);
            QVERIFY(row.widget->isVisible());
            if (auto* button = qobject_cast<QPushButton*>(row.widget))
                QCOMPARE(button->text(), row.caption);
        }
        const auto entries = [](QMenu* menu) {
            QStringList texts;
            for (const QAction* a : menu->actions())
                if (!a->isSeparator())
                    texts << a->text();
            return texts;
        };
        QCOMPARE(FWindow->mnuFile->title(), QStringLiteral("&File"));
        QCOMPARE(entries(FWindow->mnuFile), (QStringList{"&Export to XML…", "&Import from XML…",
                                                         "&Try the import (dry run)…", "Exchange &file…", "E&xit"}));
        QCOMPARE(FWindow->mnuTools->title(), QStringLiteral("&Tools"));
        QCOMPARE(entries(FWindow->mnuTools), (QStringList{"&Convert…", "Check &translations…", "&Statistics…",
                                                          "Carry translations into a new &export…"}));
        QCOMPARE(FWindow->mnuHelp->title(), QStringLiteral("&Help"));
        QCOMPARE(entries(FWindow->mnuHelp), (QStringList{"&Quick guide", "&About"}));
        QCOMPARE(LogLines(*FWindow), QStringList());
        CheckIdle();
        QCOMPARE(FWindow->ExchangeFile(), QDir(Path("work")).absoluteFilePath("export.xml"));

        // Tab goes from button to button and into the log; Tab and Ctrl+Tab
        // leave it. Under a window manager keys reach the window only once
        // it is active.
        FWindow->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(FWindow.get()));
        FWindow->btnDAT->setFocus();
        const QWidget* expected[] = {FWindow->btnXML, FWindow->btnTranslate, FWindow->btnAbout, FWindow->memLog,
                                     FWindow->btnDAT};
        for (const QWidget* next : expected) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), next);
        }
        FWindow->memLog->setFocus();
        QTest::keyClick(FWindow->memLog, Qt::Key_Tab, Qt::ControlModifier);
        QCOMPARE(QApplication::focusWidget(), FWindow->btnDAT);
        QCOMPARE(LogLines(*FWindow), QStringList());
    }

    void controlsFollowTheirAnchors()
    {
        // The window keeps its size, but where the platform gives it more
        // room the log grows and the bars and the status stay at the bottom.
        FWindow->setFixedSize(624, 418 + FWindow->mnuMain->height());
        QCOMPARE(FWindow->btnAbout->geometry(), QRect(432, 8, 78, 25));
        QCOMPARE(FWindow->memLog->geometry(), QRect(8, 39, 603, 310));
        QCOMPARE(FWindow->ProgressBar->geometry(), QRect(8, 355, 602, 18));
        QCOMPARE(FWindow->ProgressBarTotal->geometry(), QRect(8, 376, 602, 18));
        QCOMPARE(FWindow->lblFileName->geometry(), QRect(8, 400, 603, 13));
    }

    void exportButtonWritesExchangeFile()
    {
        MakeRoot();
        FDialogs->answers = {Path("root")};
        // Seen from inside the run, when the command lets events through.
        bool sawRun = false, buttonsDisabled = false;
        Qt::CursorShape cursor = Qt::ArrowCursor;
        QString status;
        QTimer::singleShot(0, this, [&] {
            sawRun = true;
            buttonsDisabled = !FWindow->btnDAT->isEnabled() && !FWindow->btnXML->isEnabled() &&
                              !FWindow->btnAbout->isEnabled() && !FWindow->btnTranslate->isEnabled();
            if (const QCursor* override = QApplication::overrideCursor())
                cursor = override->shape();
            status = FWindow->lblFileName->text();
        });
        FWindow->btnDAT->click();

        QVERIFY(sawRun);
        QVERIFY(buttonsDisabled);
        QCOMPARE(cursor, Qt::WaitCursor);
        QVERIFY2(status.endsWith(QStringLiteral(".std")), qPrintable(status));
        QCOMPARE(FDialogs->errors, QStringList());
        QCOMPARE(FDialogs->calls.size(), std::size_t(1));
        QCOMPARE(FDialogs->calls[0].kind, QStringLiteral("folder"));
        QCOMPARE(FDialogs->calls[0].argument, kExportTitle);
        QVERIFY(!FDialogs->calls[0].busy);
        QCOMPARE(LogLines(*FWindow), (QStringList{"menu.std", "text\\dialog.std", "", kLogRule,
                                                  "Text items were exported to file 'export.xml'"}));
        QCOMPARE(ExchangeItemCount(StdPath("work/export.xml")), std::size_t(4));
        CheckIdle();
    }

    void exportOfEmptyRootEndsWithAnErrorAndWritesNothing()
    {
        QVERIFY(QDir().mkpath(Path("root")));
        FDialogs->answers = {Path("root")};
        QTest::mouseClick(FWindow->btnDAT, Qt::LeftButton);

        // The folder as the system writes paths: with backslashes on Windows.
        QCOMPARE(FDialogs->errors, QStringList{"no data file (*.std) under " + QDir::toNativeSeparators(Path("root")) +
                                               "; nothing was written"});
        QCOMPARE(LogLines(*FWindow), (QStringList{"", kLogRule, "Export failed: " + FDialogs->errors.value(0)}));
        QVERIFY(!QFileInfo::exists(Path("work/export.xml")));
        // An empty range must not turn the bar into a busy animation.
        QVERIFY(FWindow->ProgressBarTotal->maximum() > FWindow->ProgressBarTotal->minimum());
        CheckIdle();
    }

    void importButtonRebuildsDataFiles()
    {
        MakeRoot();
        FDialogs->answers = {Path("root")};
        QTest::mouseClick(FWindow->btnDAT, Qt::LeftButton);

        // A translator fills in one translation.
        TMyItems items;
        TNullReporter quiet;
        LoadItemsFromXML(items, quiet, StdPath("work/export.xml"));
        items.GetByID("text\\dialog.std", 1)->SetItemTranslation("Ça roule ?");
        SaveItemsToXML(items, quiet, StdPath("work/export.xml"));

        FDialogs->answers = {Path("root")};
        QTest::mouseClick(FWindow->btnXML, Qt::LeftButton);

        QCOMPARE(FDialogs->errors, QStringList());
        QCOMPARE(FDialogs->calls.back().argument, kImportTitle);
        QCOMPARE(LogLines(*FWindow).mid(5).last(3), (QStringList{"", kLogRule, "Data files were updated."}));
        QCOMPARE(DataFileTexts(StdPath("root/text/dialog.std"), "text\\dialog.std"),
                 (std::vector<std::string>{"Hello, new kid.", "Ça roule ?"}));
        QCOMPARE(DataFileTexts(StdPath("root/menu.std"), "menu.std"),
                 (std::vector<std::string>{"New Game", "Options"}));
        QVERIFY(!fs::exists(StdPath("root/menu.tran")));
        CheckIdle();
    }

    // Warnings go to the log as they come, and again in one information box.
    void importWithWarningsShowsOneInformationBox()
    {
        MakeRoot();
        FDialogs->answers = {Path("root")};
        QTest::mouseClick(FWindow->btnDAT, Qt::LeftButton);
        QCOMPARE(FDialogs->information, QStringList());  // an export without warnings shows none

        // A stale exchange file: the game update changed a text after the export.
        WriteFile(StdPath("root/menu.std"), WellFormedDataFile({"Start", "Options"}));
        TMyItems items;
        TNullReporter quiet;
        LoadItemsFromXML(items, quiet, StdPath("work/export.xml"));
        items.GetByID("menu.std", 0)->SetItemTranslation("Nouvelle partie");
        items.Add("menu.std", 1)->SetItemValue("Options");  // joined twice
        SaveItemsToXML(items, quiet, StdPath("work/export.xml"));

        const QStringList before = LogLines(*FWindow);
        FDialogs->answers = {Path("root")};
        QTest::mouseClick(FWindow->btnXML, Qt::LeftButton);

        QCOMPARE(FDialogs->errors, QStringList());
        const QString valueDiffers =
            "translated entries whose Value differs from the text in the data file (translated "
            "from another text: is the exchange file older than the data, or from other data?): "
            "1, at export.xml:3 menu.std:0";
        const QString twice = "items that appear more than once (the first is used): 1, at export.xml:27 menu.std:1";
        // The item joined at the end puts menu.std's items apart: the whole
        // file is loaded at once, as the log says first.
        const QString apart = "export.xml:27: the items of menu.std are not together in the order of the data "
                              "files, as the export writes them; the whole exchange file is loaded at once";
        QCOMPARE(LogLines(*FWindow).mid(before.size()),
                 (QStringList{apart, "menu.std", "text\\dialog.std", "warning: " + valueDiffers, "warning: " + twice,
                              "", kLogRule, "Data files were updated."}));
        QCOMPARE(FDialogs->information.size(), 1);
        QCOMPARE(FDialogs->information[0], "The command finished with warnings (they are in the log too):\n\n" +
                                               valueDiffers + "\n\n" + twice);
        QCOMPARE(DataFileTexts(StdPath("root/menu.std"), "menu.std"),
                 (std::vector<std::string>{"Nouvelle partie", "Options"}));
        CheckIdle();

        // The next command starts without the earlier warnings.
        FDialogs->answers = {Path("root")};
        QTest::mouseClick(FWindow->btnDAT, Qt::LeftButton);
        QCOMPARE(FDialogs->information.size(), 1);
    }

    void commandsInARowAppendToLog()
    {
        MakeRoot();
        for (int run = 0; run < 2; ++run) {
            FDialogs->answers = {Path("root")};
            QTest::mouseClick(FWindow->btnDAT, Qt::LeftButton);
        }
        const QStringList once{"menu.std", "text\\dialog.std", "", kLogRule, "Text items were exported to file 'export.xml'"};
        QCOMPARE(LogLines(*FWindow), once + once);
        // The second export started from an empty collection.
        QCOMPARE(ExchangeItemCount(StdPath("work/export.xml")), std::size_t(4));
        CheckIdle();
    }

    void translateButtonMergesTranslations()
    {
        TNullReporter quiet;
        {
            TMyItems fresh, old;
            fresh.Add("menu.std", 0)->SetItemValue("Options");
            fresh.Add("menu.std", 1)->SetItemValue("Quit");
            old.Add("other.std", 7)->SetItemValue("Options");
            old.Items(0)->SetItemTranslation("Možnosti");
            old.Add("other.std", 8)->SetItemValue("Load");  // gone from the fresh export
            old.Items(1)->SetItemTranslation("Nahrát");
            SaveItemsToXML(fresh, quiet, StdPath("fresh.xml"));
            SaveItemsToXML(old, quiet, StdPath("old.xml"));
        }
        FDialogs->answers = {Path("fresh.xml"), Path("old.xml"), Path("out.xml")};
        FWindow->btnTranslate->click();  // hidden, but it works when pressed

        QCOMPARE(FDialogs->errors, QStringList());
        QCOMPARE(FDialogs->calls.size(), std::size_t(3));
        QCOMPARE(FDialogs->calls[0].kind + ":" + FDialogs->calls[0].argument, QStringLiteral("open:export.xml"));
        // The second open dialog starts with the first choice.
        QCOMPARE(FDialogs->calls[1].kind + ":" + FDialogs->calls[1].argument, "open:" + Path("fresh.xml"));
        QCOMPARE(FDialogs->calls[2].kind + ":" + FDialogs->calls[2].argument, QStringLiteral("save:translated.xml"));

        TMyItems merged;
        LoadItemsFromXML(merged, quiet, StdPath("out.xml"));
        QCOMPARE(merged.Count(), std::size_t(2));
        QCOMPARE(merged.Items(0)->ItemTranslation(), std::string("Možnosti"));
        QCOMPARE(merged.Items(1)->ItemTranslation(), std::string());
        // The same report as the command line's.
        const QString oldFile = QDir::toNativeSeparators(Path("old.xml"));
        const QString gone = "1 translation of " + oldFile + " found no item with the same text, first at " + oldFile +
                             ":13 other.std:8";
        QCOMPARE(LogLines(*FWindow), (QStringList{"1 of 2 items got a translation", "warning: " + gone}));
        QCOMPARE(FDialogs->information, QStringList{"The command finished with warnings (they are in the log too):\n\n" + gone});
        CheckIdle();
    }

    void cancelChangesNothing_data()
    {
        QTest::addColumn<int>("button");  // 0 export, 1 import, 2 translate
        QTest::addColumn<int>("answered");  // dialogs answered before the cancel
        QTest::newRow("export folder picker") << 0 << 0;
        QTest::newRow("import folder picker") << 1 << 0;
        QTest::newRow("translate first file") << 2 << 0;
        QTest::newRow("translate second file") << 2 << 1;
        QTest::newRow("translate output file") << 2 << 2;
    }

    void cancelChangesNothing()
    {
        QFETCH(int, button);
        QFETCH(int, answered);
        MakeRoot();
        // Unreadable as an exchange file: reading it would end in an error.
        WriteFile(StdPath("work/export.xml"), "not an exchange file");
        WriteFile(StdPath("work/fresh.xml"), "not an exchange file");
        // The export asks first what becomes of the unreadable file: replace it.
        FDialogs->askAnswers = {0};
        for (int i = 0; i < answered; ++i)
            FDialogs->answers.push_back(Path("work/fresh.xml"));
        FDialogs->answers.push_back(std::nullopt);
        TEventCounter enabledChanges(FWindow->btnDAT, QEvent::EnabledChange);
        const std::string menuBefore = ReadFile(StdPath("root/menu.std"));

        QPushButton* buttons[] = {FWindow->btnDAT, FWindow->btnXML, FWindow->btnTranslate};
        buttons[button]->click();

        QCOMPARE(FDialogs->calls.size(), std::size_t(answered + 1));
        QCOMPARE(FDialogs->errors, QStringList());
        QCOMPARE(LogLines(*FWindow), QStringList());
        // The export reads the existing file before it asks, busy meanwhile
        // (events go through); nothing else goes busy before a cancel.
        QCOMPARE(enabledChanges.count, button == 0 ? 2 : 0);
        QCOMPARE(QDir(Path("work")).entryList(QDir::Files | QDir::NoDotAndDotDot),
                 (QStringList{"export.xml", "fresh.xml"}));
        QCOMPARE(ReadFile(StdPath("work/export.xml")), std::string("not an exchange file"));
        QCOMPARE(ReadFile(StdPath("root/menu.std")), menuBefore);
        CheckIdle();
    }

    void failureIsReportedAndWindowRecovers_data()
    {
        QTest::addColumn<int>("button");
        QTest::addColumn<QString>("exchangeFile");  // what work/export.xml is: "dir", "missing", "malformed"
        QTest::addColumn<QString>("errorMentions");
        QTest::addColumn<QString>("failed");  // the log's last line starts so
        QTest::newRow("export: exchange file cannot be written") << 0 << "dir" << "export.xml" << "Export failed: ";
        QTest::newRow("import: exchange file malformed") << 1 << "malformed" << "export.xml" << "Import failed: ";
        QTest::newRow("translate: first file missing")
            << 2 << "missing" << "export.xml" << "Carrying translations failed: ";
    }

    void failureIsReportedAndWindowRecovers()
    {
        QFETCH(int, button);
        QFETCH(QString, exchangeFile);
        QFETCH(QString, errorMentions);
        QFETCH(QString, failed);
        MakeRoot();
        if (exchangeFile == "dir")
            QVERIFY(QDir().mkpath(Path("work/export.xml")));
        else if (exchangeFile == "malformed")
            WriteFile(StdPath("work/export.xml"), "<?xml version=\"1.0\"?>\n<items>\n  <item>\n");
        const std::string menuBefore = ReadFile(StdPath("root/menu.std"));
        const QStringList workBefore = QDir(Path("work")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);

        if (button == 2)
            FDialogs->answers = {Path("work/export.xml"), Path("work/export.xml"), Path("work/out.xml")};
        else
            FDialogs->answers = {Path("root")};
        QPushButton* buttons[] = {FWindow->btnDAT, FWindow->btnXML, FWindow->btnTranslate};
        buttons[button]->click();

        QCOMPARE(FDialogs->errors.size(), 1);
        QVERIFY2(FDialogs->errors[0].contains(errorMentions), qPrintable(FDialogs->errors[0]));
        // The log says so too, after a rule, so that its file list does not
        // seem to go on into the next command's.
        QCOMPARE(LogLines(*FWindow).last(3), (QStringList{"", kLogRule, failed + FDialogs->errors[0]}));
        QCOMPARE(ReadFile(StdPath("root/menu.std")), menuBefore);
        // Nothing half-written is left behind.
        QCOMPARE(QDir(Path("work")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), workBefore);
        CheckIdle();

        // The window is usable again: once the exchange file can be
        // written, the export succeeds.
        QDir(Path("work/export.xml")).removeRecursively();
        QFile::remove(Path("work/export.xml"));
        FDialogs->answers = {Path("root")};
        FWindow->btnDAT->click();
        QCOMPARE(FDialogs->errors.size(), 1);
        QCOMPARE(LogLines(*FWindow).last(), QStringLiteral("Text items were exported to file 'export.xml'"));
        CheckIdle();
    }

    void logKeepsEveryLineAndFollowsTheEnd()
    {
        TReporter& reporter = *FWindow->reporter;
        reporter.Log("");
        reporter.Log("text\\menu.std");
        for (int i = 0; i < 100; ++i)
            reporter.Log("line " + std::to_string(i));
        const QStringList lines = LogLines(*FWindow);
        QCOMPARE(lines.size(), 102);
        QCOMPARE(lines.mid(0, 3), (QStringList{"", "text\\menu.std", "line 0"}));
        const QScrollBar* scroll = FWindow->memLog->verticalScrollBar();
        QVERIFY(scroll->maximum() > 0);
        QCOMPARE(scroll->value(), scroll->maximum());
    }

    void enableButtonsSwitchesAllFour()
    {
        QPushButton* buttons[] = {FWindow->btnDAT, FWindow->btnXML, FWindow->btnTranslate, FWindow->btnAbout};
        FWindow->EnableButtons(false);
        for (QPushButton* b : buttons)
            QVERIFY2(!b->isEnabled(), qPrintable(b->objectName()));
        FWindow->EnableButtons(true);
        for (QPushButton* b : buttons)
            QVERIFY2(b->isEnabled(), qPrintable(b->objectName()));
    }

    void progressIsRepaintedAtRefreshPace()
    {
        TEventCounter paints(FWindow->ProgressBar, QEvent::Paint);
        TReporter& reporter = *FWindow->reporter;
        constexpr int kSteps = 200000;
        QElapsedTimer timer;
        timer.start();
        reporter.SetMax(TProgress::Item, kSteps);
        for (int i = 0; i < kSteps; ++i) {
            reporter.Step(TProgress::Item);
            reporter.ProcessEvents();
        }
        const qint64 elapsed = timer.elapsed();
        // The bar followed the work, but not at every step.
        QVERIFY(FWindow->ProgressBar->value() > 0);
        const qint64 interval = TfrmMain::kRefreshInterval.count();
        QVERIFY2(paints.count <= elapsed / interval + 2,
                 qPrintable(QStringLiteral("%1 paints in %2 ms").arg(paints.count).arg(elapsed)));
        // Setting the position shows at once and exactly.
        reporter.SetPosition(TProgress::Item, 0);
        QCOMPARE(FWindow->ProgressBar->value(), 0);
    }

    // Inside one data file the core lets no events through, yet the item bar
    // follows the steps, repainted no more often than the refresh interval.
    void itemBarFollowsStepsBetweenEvents()
    {
        TReporter& reporter = *FWindow->reporter;
        constexpr int kSteps = 400;
        reporter.SetMax(TProgress::Item, kSteps);
        QList<int> shown;
        connect(FWindow->ProgressBar, &QProgressBar::valueChanged, this, [&](int value) { shown << value; });
        TEventCounter paints(FWindow->ProgressBar, QEvent::Paint);
        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < kSteps; ++i) {
            reporter.Step(TProgress::Item);
            BusyFor(std::chrono::microseconds(500));
        }
        const qint64 elapsed = timer.elapsed();
        const qint64 interval = TfrmMain::kRefreshInterval.count();
        const QString seen = QStringLiteral("%1 values and %2 paints in %3 ms").arg(shown.size()).arg(paints.count).arg(elapsed);
        QVERIFY2(shown.size() >= 2, qPrintable(seen));
        QVERIFY(std::is_sorted(shown.begin(), shown.end()));
        // One paint per interval at most; under Wine, Windows adds paints of
        // its own when the window is exposed, allowed here as many again.
        // Without the limit there would be one per step.
#ifdef Q_OS_WIN
        const qint64 allowed = 2 * (elapsed / interval) + 2;
#else
        const qint64 allowed = elapsed / interval + 2;
#endif
        QVERIFY2(paints.count >= 2 && paints.count <= allowed, qPrintable(seen));
    }

    // The same through the commands: while the one large data file is read
    // (export) or rebuilt (import), the item bar shows values between its
    // ends, rising within each pass over the entries.
    void itemBarMovesWhileADataFileIsWorkedOn_data()
    {
        QTest::addColumn<bool>("import");
        QTest::newRow("export reads") << false;
        QTest::newRow("import rebuilds") << true;
    }

    void itemBarMovesWhileADataFileIsWorkedOn()
    {
        QFETCH(bool, import);
        constexpr int kEntries = 50000;
        WriteFile(StdPath("root/big.std"), WellFormedDataFile(std::vector<std::string>(kEntries, "Cartman")));
        if (import) {
            FDialogs->answers = {Path("root")};
            FWindow->btnDAT->click();
        }
        // However fast the machine, the file takes longer than the refresh
        // interval: the window last let events through before it began. The
        // status line names the file as it is begun (the import's log lines
        // wait until the exchange file is read through).
        bool waited = false;
        FWindow->onStep = [&](TPhase) {
            if (!waited && FWindow->lblFileName->text().endsWith(QStringLiteral("big.std"))) {
                waited = true;
                BusyFor(2 * TfrmMain::kRefreshInterval);
            }
        };
        QList<int> shown;  // values shown while big.std is being worked on
        connect(FWindow->ProgressBar, &QProgressBar::valueChanged, this, [&](int value) {
            if (FWindow->lblFileName->text().endsWith(QStringLiteral("big.std")))
                shown << value;
        });
        FDialogs->answers = {Path("root")};
        (import ? FWindow->btnXML : FWindow->btnDAT)->click();

        FWindow->onStep = nullptr;
        QCOMPARE(FDialogs->errors, QStringList());
        QVERIFY(waited);
        const auto between = [](int value) { return value > 0 && value < kEntries; };
        QVERIFY2(std::any_of(shown.begin(), shown.end(), between), qPrintable(QStringLiteral("%1 values").arg(shown.size())));
        for (int i = 1; i < shown.size(); ++i)
            QVERIFY2(shown[i] > shown[i - 1] || shown[i] == 0, "moved back within a pass");
        CheckIdle();
    }

    void statusKeepsTheFileNameVisible()
    {
        TReporter& reporter = *FWindow->reporter;
        QString longPath = QStringLiteral("/home/translator/south-park/extracted");
        for (int i = 0; i < 20; ++i)
            longPath += QStringLiteral("/folder%1").arg(i);
        longPath += QStringLiteral("/text_0042.std");
        reporter.SetStatus(Utf8(longPath));
        const QString shown = FWindow->lblFileName->text();
        QVERIFY2(shown.endsWith(QStringLiteral("/text_0042.std")), qPrintable(shown));
        QVERIFY2(shown.startsWith(QStringLiteral("/home/")), qPrintable(shown));
        QVERIFY(shown.contains(QChar(0x2026)));
        QVERIFY(FWindow->lblFileName->fontMetrics().horizontalAdvance(shown) <= FWindow->lblFileName->width());
        QCOMPARE(FWindow->lblFileName->toolTip(), longPath);

        reporter.SetStatus("text\\menu.std");
        QCOMPARE(FWindow->lblFileName->text(), QStringLiteral("text\\menu.std"));
        QCOMPARE(FWindow->lblFileName->toolTip(), QString());
        reporter.ClearStatus();
        QCOMPARE(FWindow->lblFileName->text(), "Exchange file: " + QDir::toNativeSeparators(FWindow->ExchangeFile()));
    }

    void keysPressTheFocusedButton_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::newRow("Enter") << int(Qt::Key_Return) << int(Qt::NoModifier);
        QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << int(Qt::KeypadModifier);
        QTest::newRow("Space") << int(Qt::Key_Space) << int(Qt::NoModifier);
    }

    void keysPressTheFocusedButton()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        FDialogs->answers = {std::nullopt};
        FWindow->btnDAT->setFocus();
        QTest::keyClick(FWindow->btnDAT, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(FDialogs->calls.size(), std::size_t(1));
        QCOMPARE(FDialogs->calls[0].kind, QStringLiteral("folder"));
    }

    void tabLeavesTheLog()
    {
        TReporter& reporter = *FWindow->reporter;
        reporter.Log("menu.std");
        QApplication::setActiveWindow(FWindow.get());
        QTest::mouseClick(FWindow->memLog->viewport(), Qt::LeftButton);
        QCOMPARE(QApplication::focusWidget(), FWindow->memLog);
        QTest::keyClick(FWindow->memLog, Qt::Key_Tab);
        QVERIFY(QApplication::focusWidget() != FWindow->memLog);
        QCOMPARE(LogLines(*FWindow), QStringList{"menu.std"});
    }

    // After Ctrl+A in the log, the lines a later command adds are not taken
    // into the selection; the log still follows its end.
    void laterLinesAreNotSelected()
    {
        TReporter& reporter = *FWindow->reporter;
        for (int i = 0; i < 40; ++i)
            reporter.Log("line " + std::to_string(i));
        QTest::keySequence(FWindow->memLog, QKeySequence::SelectAll);
        const QString selected = FWindow->memLog->textCursor().selectedText();
        QVERIFY(selected.endsWith(QStringLiteral("line 39")));
        reporter.Log("");
        reporter.Log("text\\menu.std");
        QCOMPARE(FWindow->memLog->textCursor().selectedText(), selected);
        const QScrollBar* scroll = FWindow->memLog->verticalScrollBar();
        QCOMPARE(scroll->value(), scroll->maximum());
    }

    // The main window on the screen, the About window and the message boxes
    // on the main window, frames included (with a window manager, the frames
    // differ from the client areas; see the run under one in CMakeLists.txt).
    void windowsAreCentredFramesIncluded()
    {
        const QRect screen = FWindow->screen()->availableGeometry();
        QTRY_VERIFY2(CentreDistance(FWindow->frameGeometry(), screen) <= 1,
                     qPrintable(QStringLiteral("frame %1,%2 %3x%4")
                                    .arg(FWindow->frameGeometry().x())
                                    .arg(FWindow->frameGeometry().y())
                                    .arg(FWindow->frameGeometry().width())
                                    .arg(FWindow->frameGeometry().height())));

        // Checked once the window is shown and framed, then closed.
        QStringList checked;
        const auto checkModal = [&](const QString& name, const std::function<void(QWidget*)>& close) {
            QTimer::singleShot(0, this, [&, name, close] {
                QWidget* modal = QApplication::activeModalWidget();
                QVERIFY(modal);
                QVERIFY(QTest::qWaitForWindowExposed(modal));
                const bool centred = QTest::qWaitFor(
                    [&] { return CentreDistance(modal->frameGeometry(), FWindow->frameGeometry()) <= 1; });
                const QRect frame = modal->frameGeometry();
                close(modal);  // closed before the check can end the test here
                QVERIFY2(centred, qPrintable(QStringLiteral("%1 at %2,%3 %4x%5")
                                                 .arg(name)
                                                 .arg(frame.x())
                                                 .arg(frame.y())
                                                 .arg(frame.width())
                                                 .arg(frame.height())));
                checked << name;
            });
        };
        checkModal("About", [](QWidget* about) { static_cast<TfrmAbout*>(about)->Button1->click(); });
        FWindow->btnAbout->click();

        TQtDialogs dialogs;
        checkModal("error", [](QWidget* box) { QTest::keyClick(box, Qt::Key_Escape); });
        dialogs.ShowError(FWindow.get(), QStringLiteral("export.xml: line 3: not well-formed XML"));

        // The question on closing: "Stop" stops, Escape keeps running.
        const auto pressStop = [](QWidget* box) {
            for (QAbstractButton* b : static_cast<QMessageBox*>(box)->buttons())
                if (b->text() == QStringLiteral("Stop"))
                    b->click();
        };
        checkModal("question", pressStop);
        QVERIFY(dialogs.AskStop(FWindow.get(), QStringLiteral("An import is running.")));
        checkModal("question, escaped", [](QWidget* box) { QTest::keyClick(box, Qt::Key_Escape); });
        QVERIFY(!dialogs.AskStop(FWindow.get(), QStringLiteral("An import is running.")));
        QCOMPARE(checked, (QStringList{"About", "error", "question", "question, escaped"}));
    }

    // Closing the window while a command runs asks; "Stop" ends the command
    // after the current file with nothing written or changed, says so in the
    // log, and then closes the window.
    void closingDuringACommandStopsItAfterTheCurrentFile_data()
    {
        QTest::addColumn<int>("button");  // 0 export, 1 import, 2 translate
        QTest::addColumn<QString>("asked");
        QTest::addColumn<QString>("logged");
        QTest::newRow("export") << 0 << "An export is running."
                                << "Export stopped by the user; 'export.xml' was not written.";
        QTest::newRow("import") << 1 << "An import is running."
                                << "Import stopped by the user; no data file was changed.";
        QTest::newRow("translate") << 2 << "A merge is running." << "Merge stopped by the user; '%1' was not written.";
    }

    void closingDuringACommandStopsItAfterTheCurrentFile()
    {
        QFETCH(int, button);
        QFETCH(QString, asked);
        QFETCH(QString, logged);
        const char* names[] = {"a.std", "b.std", "c.std", "d.std"};
        for (const char* name : names)
            WriteFile(StdPath(QStringLiteral("root/") + name), WellFormedDataFile({"Hello", name}));
        FDialogs->answers = {Path("root")};
        FWindow->btnDAT->click();
        const std::string exported = ReadFile(StdPath("work/export.xml"));
        // An earlier file to keep: a stopped export must not touch it.
        WriteFile(StdPath("work/export.xml"), exported + "<!-- earlier -->");
        std::map<std::string, std::string> before;
        for (const char* name : names)
            before[name] = ReadFile(StdPath(QStringLiteral("root/") + name));
        const int linesBefore = static_cast<int>(LogLines(*FWindow).size());

        FDialogs->stopAnswers = {true};
        if (button == 2) {
            WriteFile(StdPath("work/fresh.xml"), exported);
            FDialogs->answers = {Path("work/fresh.xml"), Path("work/fresh.xml"), Path("work/out.xml")};
            // At the first chance the merge gives events: at its first
            // step, since the window last let events through long ago.
            QTest::qWait(2 * int(TfrmMain::kRefreshInterval.count()));
            QTimer::singleShot(0, FWindow.get(), [this] { FWindow->close(); });
            FWindow->btnTranslate->click();
            logged = logged.arg(QDir::toNativeSeparators(Path("work/out.xml")));
        } else {
            // While the second data file is worked on: the first is done,
            // and for the import its new version is already written. The
            // status line names it as it is begun.
            bool closed = false;
            FWindow->onStep = [&](TPhase) {
                if (!closed && FWindow->lblFileName->text().endsWith(QStringLiteral("b.std"))) {
                    closed = true;
                    FWindow->close();
                }
            };
            FDialogs->answers = {Path("root")};
            (button == 0 ? FWindow->btnDAT : FWindow->btnXML)->click();
            FWindow->onStep = nullptr;
        }

        QCOMPARE(FDialogs->stopQuestions.size(), 1);
        QVERIFY2(FDialogs->stopQuestions[0].startsWith(asked), qPrintable(FDialogs->stopQuestions[0]));
        QCOMPARE(FDialogs->errors, QStringList());
        const QStringList added = LogLines(*FWindow).mid(linesBefore);
        if (button != 2)  // stopped after the current file, b.std
            QCOMPARE(added, (QStringList{"a.std", "b.std", "", kLogRule, logged}));
        else
            QCOMPARE(added, (QStringList{"", kLogRule, logged}));
        QVERIFY(!FWindow->isVisible());
        CheckIdle();

        // Nothing written, nothing changed, nothing left behind.
        QCOMPARE(ReadFile(StdPath("work/export.xml")), exported + "<!-- earlier -->");
        QVERIFY(!fs::exists(StdPath("work/out.xml")));
        for (const char* name : names)
            QCOMPARE(ReadFile(StdPath(QStringLiteral("root/") + name)), before[name]);
        QCOMPARE(QDir(Path("root")).entryList(QDir::Files), (QStringList{"a.std", "b.std", "c.std", "d.std"}));
        QCOMPARE(QDir(Path("work")).entryList(QDir::Files),
                 (button == 2 ? QStringList{"export.xml", "fresh.xml"} : QStringList{"export.xml"}));
    }

    // Answering "keep running" keeps the window until the command ends; the
    // window then closes without a question.
    void closingDuringACommandCanLetItFinish()
    {
        MakeRoot();
        FWindow->onLog = [this](const std::string& line) {
            if (line == "menu.std")
                FWindow->close();
        };
        FDialogs->answers = {Path("root")};
        FWindow->btnDAT->click();

        QCOMPARE(FDialogs->stopQuestions.size(), 1);
        QVERIFY(FWindow->isVisible());
        QCOMPARE(LogLines(*FWindow).last(), QStringLiteral("Text items were exported to file 'export.xml'"));
        QCOMPARE(ExchangeItemCount(StdPath("work/export.xml")), std::size_t(4));
        CheckIdle();

        FWindow->onLog = nullptr;
        QVERIFY(FWindow->close());
        QVERIFY(!FWindow->isVisible());
        QCOMPARE(FDialogs->stopQuestions.size(), 1);
    }

    void aboutButtonOpensModalAboutEachTime()
    {
        int opened = 0;
        for (int i = 0; i < 2; ++i) {
            QTimer::singleShot(0, this, [&] {
                auto* about = qobject_cast<TfrmAbout*>(QApplication::activeModalWidget());
                QVERIFY(about);
                ++opened;
                QCOMPARE(about->windowTitle(), QStringLiteral("About"));
                QCOMPARE(about->lblName->text(), FWindow->windowTitle());
                about->Button1->click();
            });
            QTest::mouseClick(FWindow->btnAbout, Qt::LeftButton);
        }
        QCOMPARE(opened, 2);
        QCOMPARE(QApplication::activeModalWidget(), nullptr);
        CheckIdle();
    }
    // ---- the menus and the tools ----

    // Every menu entry runs its command through the same batch functions as
    // the command line, asking its dialogs with titles that say which
    // command asks.
    void menuEntriesRunTheirCommands_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QStringList>("answers");  // paths below the test folder
        QTest::addColumn<QStringList>("filters");  // file types chosen, in order
        QTest::addColumn<QStringList>("titles");   // of the dialogs asked, in order
        QTest::addColumn<QString>("lastLine");     // the log's last line starts so ("" nothing logged)
        const QString convertIn = "Convert: choose the file to convert", convertOut = "Convert: save as";
        QTest::newRow("Export to XML") << "actExport" << QStringList{"root"} << QStringList{} << QStringList{kExportTitle}
                                       << "Text items were exported to file 'export.xml'";
        QTest::newRow("Import from XML") << "actImport" << QStringList{"root"} << QStringList{}
                                         << QStringList{kImportTitle} << "Data files were updated.";
        QTest::newRow("dry run") << "actDryRun" << QStringList{"root"} << QStringList{}
                                 << QStringList{"Dry run: choose the folder with the extracted data files"} << "Dry run: ";
        QTest::newRow("carry translations")
            << "actMerge" << QStringList{"work/export.xml", "work/export.xml", "work/merged.xml"} << QStringList{}
            << QStringList{"Carry translations: choose the new export",
                           "Carry translations: choose the older, translated exchange file",
                           "Carry translations: save the new export with the translations as"}
            << "1 of 4 items got a translation";
        QTest::newRow("convert to PO, by the file type chosen")
            << "actConvert" << QStringList{"work/export.xml", "work/out.txt"}
            << QStringList{"Exchange files (*.xml)", "PO files (*.po)"} << QStringList{convertIn, convertOut}
            << "Wrote 4 items to '%1/work/out.txt' (PO).";
        QTest::newRow("convert to a PO template, without translations")
            << "actConvert" << QStringList{"work/export.xml", "work/out.pot"}
            << QStringList{"Exchange files (*.xml)", "PO templates (*.pot)"} << QStringList{convertIn, convertOut}
            << "Wrote 4 items to '%1/work/out.pot' (PO template).";
        QTest::newRow("convert to XLIFF, by the extension")
            << "actConvert" << QStringList{"work/export.xml", "work/out.xlf"}
            << QStringList{"All files (*)", "All files (*)"} << QStringList{convertIn, convertOut}
            << "Wrote 4 items to '%1/work/out.xlf' (XLIFF).";
        QTest::newRow("convert a PO back, matched by identity")
            << "actConvert" << QStringList{"work/fr.po", "work/export.xml"}
            << QStringList{"PO files (*.po)", "Exchange files (*.xml)"} << QStringList{convertIn, convertOut}
            << "Wrote 4 items to '%1/work/export.xml' (exchange file).";
        QTest::newRow("check") << "actCheck" << QStringList{"work/export.xml"} << QStringList{}
                               << QStringList{"Check translations: choose the file"} << "%1/work/export.xml: ";
        QTest::newRow("statistics") << "actStats" << QStringList{"work/export.xml"} << QStringList{}
                                    << QStringList{"Statistics: choose the file"} << "Total: ";
        QTest::newRow("exchange file")
            << "actExchangeFile" << QStringList{"elsewhere/team.xml"} << QStringList{}
            << QStringList{"Choose the exchange file (written by the export, read by the import)"}
            << "Exchange file: %1/elsewhere/team.xml";
        QTest::newRow("quick guide") << "actGuide" << QStringList{} << QStringList{} << QStringList{} << "";
    }

    void menuEntriesRunTheirCommands()
    {
        QFETCH(QString, action);
        QFETCH(QStringList, answers);
        QFETCH(QStringList, filters);
        QFETCH(QStringList, titles);
        QFETCH(QString, lastLine);
        MakeTranslatedExchangeFile();
        FDialogs->askAnswers = {0};  // an export over the translations carries them over
        const QStringList before = LogLines(*FWindow);
        for (const QString& answer : answers)
            FDialogs->answers.push_back(Path(answer));
        for (const QString& filter : filters)
            FDialogs->filters.push_back(filter);

        auto* entry = FWindow->findChild<QAction*>(action);
        QVERIFY(entry);
        QVERIFY(entry->isEnabled());
        entry->trigger();
        QTRY_VERIFY(FDialogs->calls.size() >= std::size_t(titles.size()) && QApplication::overrideCursor() == nullptr);
        QCoreApplication::processEvents();

        QCOMPARE(FDialogs->errors, QStringList());
        QStringList asked;
        for (const auto& call : FDialogs->calls)
            asked << call.title;
        QCOMPARE(asked, titles);
        const QStringList added = LogLines(*FWindow).mid(before.size());
        if (lastLine.isEmpty())
            QCOMPARE(added, QStringList());
        else {
            // Paths in the log are written as the system writes them.
            const QString expected =
                lastLine.contains("%1") ? QDir::toNativeSeparators(lastLine.arg(FDir->path())) : lastLine;
            QVERIFY2(std::any_of(added.begin(), added.end(),
                                 [&](const QString& line) { return line.startsWith(expected); }),
                     qPrintable(added.join('\n')));
        }
        CheckIdle();

        if (action == "actMerge") {
            TMyItems merged;
            TNullReporter quiet;
            LoadItemsFromXML(merged, quiet, StdPath("work/merged.xml"));
            QCOMPARE(merged.GetByID("menu.std", 0)->ItemTranslation(), std::string("Nouvelle partie"));
        } else if (action == "actExchangeFile") {
            // Chosen for the commands, remembered, and named in the status line.
            QCOMPARE(FWindow->ExchangeFile(), Path("elsewhere/team.xml"));
            QCOMPARE(OpenSettings()->value("exchangeFile").toString(), Path("elsewhere/team.xml"));
        } else if (action == "actGuide") {
            QCOMPARE(FDialogs->information.size(), 1);
            QVERIFY(FDialogs->information[0].contains("Tools ▸ Convert…"));
        } else if (action == "actCheck") {
            QCOMPARE(FWindow->findChildren<TfrmCheck*>().size(), 1);
        } else if (action == "actStats") {
            QCOMPARE(FWindow->findChildren<TfrmStats*>().size(), 1);
        } else if (answers.size() == 2 && action == "actConvert" && answers[1] == "work/export.xml") {
            // Back into the exchange file: its items keep their places.
            TMyItems items;
            TNullReporter quiet;
            LoadItemsFromXML(items, quiet, StdPath("work/export.xml"));
            QCOMPARE(items.Count(), std::size_t(4));
            QCOMPARE(items.GetByID("menu.std", 0)->ItemTranslation(), std::string("Nouvelle partie"));
        }
    }

    // Converting into an exchange file that lacks an entry's item, or whose
    // item has another text now, asks what the command line's options
    // (--skip-missing, --take-changed) would decide, before anything is written.
    void convertAsksAboutMissingItemsAndChangedTexts_data()
    {
        QTest::addColumn<bool>("removeItem");   // the exchange file lacks the PO's last item
        QTest::addColumn<bool>("changeText");   // the translated item's text changed since the PO
        // The buttons: missing items "Leave them out" (0, the default) or
        // "Cancel"; changed texts "Leave them out" (0, the default) or "Take
        // them as they are" (1). No answer left: the box closed (escape).
        QTest::addColumn<QList<int>>("answers");
        QTest::addColumn<QStringList>("asked");   // the questions, by how they start
        QTest::addColumn<QString>("translation"); // of the changed item afterwards; "error": nothing written
        const QString missing = "An entry of '", changed = "A translation in '";
        QTest::newRow("missing left out, changed taken")
            << true << true << QList<int>{0, 1} << QStringList{missing, changed} << "Nouvelle partie";
        QTest::newRow("missing left out, changed left out")
            << true << true << QList<int>{0, 0} << QStringList{missing, changed} << "";
        QTest::newRow("missing refused") << true << true << QList<int>{1} << QStringList{missing} << "error";
        QTest::newRow("only missing, left out") << true << false << QList<int>{0} << QStringList{missing}
                                                << "Nouvelle partie";
        QTest::newRow("only changed, taken") << false << true << QList<int>{1} << QStringList{changed}
                                             << "Nouvelle partie";
        QTest::newRow("only changed, box closed") << false << true << QList<int>{} << QStringList{changed} << "";
        QTest::newRow("neither: nothing asked") << false << false << QList<int>{} << QStringList{} << "Nouvelle partie";
    }

    void convertAsksAboutMissingItemsAndChangedTexts()
    {
        QFETCH(bool, removeItem);
        QFETCH(bool, changeText);
        QFETCH(QList<int>, answers);
        QFETCH(QStringList, asked);
        QFETCH(QString, translation);
        MakeTranslatedExchangeFile();
        TNullReporter quiet;
        TMyItems items, changed;
        LoadItemsFromXML(items, quiet, StdPath("work/export.xml"));
        for (std::size_t i = 0; i + (removeItem ? 1 : 0) < items.Count(); ++i) {
            const TMyItem& item = *items.Items(i);
            TMyItem* copy = changed.Add(item.ItemFileName(), item.ItemIDNum());
            const bool first = item.ItemFileName() == "menu.std" && item.ItemIDNum() == 0;
            copy->SetItemValue(first && changeText ? "New game!" : item.ItemValue());
            copy->SetItemTranslation(first ? std::string() : item.ItemTranslation());
        }
        SaveItemsToXML(changed, quiet, StdPath("work/export.xml"));
        const std::string before = ReadFile(StdPath("work/export.xml"));

        FDialogs->answers = {Path("work/fr.po"), Path("work/export.xml")};
        FDialogs->filters = {"PO files (*.po)", "Exchange files (*.xml)"};
        FDialogs->askAnswers = {answers.begin(), answers.end()};
        FWindow->actConvert->trigger();
        QTRY_VERIFY(FDialogs->calls.size() >= 2 && QApplication::overrideCursor() == nullptr);
        QCoreApplication::processEvents();

        QCOMPARE(FDialogs->questions.size(), asked.size());
        for (int i = 0; i < asked.size(); ++i)
            QVERIFY2(FDialogs->questions[i].startsWith(asked[i]), qPrintable(FDialogs->questions[i]));
        if (changeText && FDialogs->questions.size() == asked.size() && asked.constLast() == QStringLiteral("A translation in '")) {
            // The item with both texts and the translation, and why a
            // spreadsheet's file may hold such entries; leaving them out
            // is the default button.
            const QString question = FDialogs->questions.constLast();
            const QString place = QDir::toNativeSeparators(Path("work/fr.po")) + ":";
            QVERIFY2(question.contains(place) && question.contains("menu.std:0: the text is now \"New game!\", the "
                                                                   "translation \"Nouvelle partie\" is of \"New Game\""),
                     qPrintable(question));
            QVERIFY2(question.contains("A spreadsheet may have converted such cells"), qPrintable(question));
            QCOMPARE(FDialogs->answerLists.back().value(0), QStringLiteral("Leave them &out"));
        }
        if (translation == "error") {
            QCOMPARE(FDialogs->errors.size(), 1);
            QVERIFY2(FDialogs->errors[0].contains("nothing was written"), qPrintable(FDialogs->errors[0]));
            QCOMPARE(ReadFile(StdPath("work/export.xml")), before);
        } else {
            QCOMPARE(FDialogs->errors, QStringList());
            TMyItems result;
            LoadItemsFromXML(result, quiet, StdPath("work/export.xml"));
            QCOMPARE(result.Count(), removeItem ? std::size_t(3) : std::size_t(4));
            QCOMPARE(QString::fromStdString(result.GetByID("menu.std", 0)->ItemTranslation()), translation);
            // The log says what was left out or taken, as the command line does.
            const QString log = LogLines(*FWindow).join('\n');
            if (removeItem)
                QVERIFY2(log.contains("does not have, left out"), qPrintable(log));
            if (changeText && translation.isEmpty())
                QVERIFY2(log.contains("the translation is not taken"), qPrintable(log));
            if (changeText && !translation.isEmpty())
                QVERIFY2(log.contains("the translation is taken"), qPrintable(log));
            QVERIFY2(!log.contains("()"), qPrintable(log));
        }
        CheckIdle();
    }

    // Alt and a letter: the menus and the buttons.
    void mnemonicsReachMenusAndButtons_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("opens");  // a menu's name, or the title of the first dialog asked
        QTest::newRow("Alt+F") << int(Qt::Key_F) << "mnuFile";
        QTest::newRow("Alt+T") << int(Qt::Key_T) << "mnuTools";
        QTest::newRow("Alt+H") << int(Qt::Key_H) << "mnuHelp";
        QTest::newRow("Alt+E") << int(Qt::Key_E) << kExportTitle;
        QTest::newRow("Alt+I") << int(Qt::Key_I) << kImportTitle;
        QTest::newRow("Alt+R") << int(Qt::Key_R) << "Carry translations: choose the new export";
    }

    void mnemonicsReachMenusAndButtons()
    {
        QFETCH(int, key);
        QFETCH(QString, opens);
        WriteFile(StdPath("work/export.xml"), "<?xml version=\"1.0\"?>\n<items>\n</items>\n");
        FWindow->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(FWindow.get()));
        FDialogs->answers = {std::nullopt};
        QTest::keyClick(FWindow.get(), Qt::Key(key), Qt::AltModifier);
        if (opens.startsWith("mnu")) {
            auto* menu = FWindow->findChild<QMenu*>(opens);
            QTRY_VERIFY(menu->isVisible());
            menu->close();
            QCOMPARE(FDialogs->calls.size(), std::size_t(0));
        } else {
            QTRY_COMPARE(FDialogs->calls.size(), std::size_t(1));
            QCOMPARE(FDialogs->calls[0].title, opens);
        }
    }

    // The check's window: every finding as a row, sorted and filtered by
    // check, copied and saved as the command line writes them.
    void checkWindowShowsFindings()
    {
        TNullReporter quiet;
        TMyItems items;
        items.Add("menu.std", 0)->SetItemValue("%d coins");
        items.Items(0)->SetItemTranslation("pièces");  // loses %d; é is a new character
        items.Add("menu.std", 1)->SetItemValue("Quit\n");
        items.Items(1)->SetItemTranslation("Quitter");  // loses the line break
        items.Add("text\\dialog.std", 0)->SetItemValue("Hello");
        items.Items(2)->SetItemTranslation("Salut");
        SaveItemsToXML(items, quiet, StdPath("work/small.xml"));
        FDialogs->answers = {Path("work/small.xml"), Path("work/findings.txt")};
        FWindow->actCheck->trigger();
        QTRY_VERIFY(!FWindow->findChildren<TfrmCheck*>().isEmpty());
        TfrmCheck* check = FWindow->findChildren<TfrmCheck*>().constFirst();
        QVERIFY(QTest::qWaitForWindowExposed(check));

        const QString path = QDir::toNativeSeparators(Path("work/small.xml"));
        const QStringList lines = check->ShownLines();
        QCOMPARE(lines.size(), 4);
        // The line of each item's translation in the file, as the table shows it.
        const QStringList fileLines = QString::fromStdString(ReadFile(StdPath("work/small.xml"))).split('\n');
        const auto lineOf = [&](const QString& translation) {
            for (int i = 0; i < fileLines.size(); ++i)
                if (fileLines[i].contains("<Translation>" + translation))
                    return QString::number(i + 1);
            return QString();
        };
        const QAbstractItemModel* model = check->grdFindings->model();
        QStringList rows;
        for (int r = 0; r < model->rowCount(); ++r)
            rows << QStringList{model->index(r, 0).data().toString(), model->index(r, 1).data().toString(),
                                model->index(r, 2).data().toString()}
                        .join('|');
        const QString first = lineOf("pièces"), second = lineOf("Quitter");
        QCOMPARE(rows, (QStringList{"printf|menu.std:0|" + first, "glyphs|menu.std:0|" + first,
                                    "newlines|menu.std:1|" + second, "whitespace|menu.std:1|" + second}));
        QCOMPARE(model->index(0, 3).data().toString(), QStringLiteral("placeholder %d: 1 in the source, 0 in the translation"));
        QVERIFY2(check->lblSummary->text().startsWith(path + ": 4 problems in 2 of 3 translated items"),
                 qPrintable(check->lblSummary->text()));
        QCOMPARE(check->lblMissing->text(),
                 QStringLiteral("Characters no text of the game uses (its fonts may lack them): 'è' U+00E8 in 1 item"));
        QCOMPARE(check->lblSummary->textFormat(), Qt::PlainText);
        QVERIFY(check->lblSummary->textInteractionFlags() & Qt::TextSelectableByMouse);

        // Filtered by one check; sorted by line, the last first.
        check->cbxCheck->setCurrentIndex(check->cbxCheck->findText("newlines"));
        QCOMPARE(check->ShownLines(), QStringList{lines[2]});
        check->cbxCheck->setCurrentIndex(0);
        check->grdFindings->sortByColumn(2, Qt::DescendingOrder);
        QVERIFY(check->ShownLines()[0].contains("menu.std:1") && check->ShownLines()[1].contains("menu.std:1"));
        QVERIFY(check->ShownLines()[2].contains("menu.std:0") && check->ShownLines()[3].contains("menu.std:0"));

        // Copied: the selected rows, else all shown.
        check->btnCopy->click();
        QCOMPARE(QApplication::clipboard()->text(), check->ShownLines().join('\n') + '\n');
        check->grdFindings->selectRow(3);
        check->btnCopy->click();
        QCOMPARE(QApplication::clipboard()->text(), check->ShownLines()[3] + '\n');

        // Saved: the findings shown, the summary and the missing characters.
        check->btnSave->click();
        QCOMPARE(FDialogs->calls.back().kind, QStringLiteral("save"));
        QCOMPARE(QString::fromStdString(ReadFile(StdPath("work/findings.txt"))),
                 (check->ShownLines() << check->lblSummary->text() << check->lblMissing->text()).join('\n') + '\n');
        // The log has the summary as well.
        QVERIFY(LogLines(*FWindow).contains(check->lblSummary->text()));
        check->btnClose->click();
        QTRY_VERIFY(FWindow->findChildren<TfrmCheck*>().isEmpty());
    }

    void statsWindowShowsEachDataFile()
    {
        TNullReporter quiet;
        TMyItems items;
        for (int i = 0; i < 4; ++i)
            items.Add("menu.std", i)->SetItemValue("Menu " + std::to_string(i));
        items.Items(0)->SetItemTranslation("Menu zéro");
        items.Add("text\\dialog.std", 0)->SetItemValue("Hello");
        items.Items(4)->SetItemTranslation("Salut");
        SaveItemsToXML(items, quiet, StdPath("work/small.xml"));
        FDialogs->answers = {Path("work/small.xml")};
        FWindow->actStats->trigger();
        QTRY_VERIFY(!FWindow->findChildren<TfrmStats*>().isEmpty());
        TfrmStats* stats = FWindow->findChildren<TfrmStats*>().constFirst();
        QCOMPARE(stats->grdFiles->rowCount(), 2);
        const auto row = [&](int r) {
            QStringList cells;
            for (int c = 0; c < TfrmStats::colCount; ++c)
                cells << stats->grdFiles->item(r, c)->text();
            return cells.join('|') + "|" + stats->grdFiles->item(r, TfrmStats::colShare)->data(Qt::UserRole).toString();
        };
        stats->grdFiles->sortByColumn(TfrmStats::colFile, Qt::AscendingOrder);
        QCOMPARE(row(0), QStringLiteral("menu.std|4|1|3|0|25.0 %|250"));
        QCOMPARE(row(1), QStringLiteral("text\\dialog.std|1|1|0|0|100.0 %|1000"));
        // Sorted by the share, not by its text.
        stats->grdFiles->sortByColumn(TfrmStats::colShare, Qt::DescendingOrder);
        QCOMPARE(stats->grdFiles->item(0, 0)->text(), QStringLiteral("text\\dialog.std"));
        QCOMPARE(stats->lblTotal->text(),
                 QStringLiteral("2 data files, 5 items: 2 translated, 3 untranslated, 0 not final (40.0 % translated)"));
        stats->close();
    }

    // The window remembers the last ROOT, the exchange file, the translation
    // file and its type, and its place, in its settings file.
    void settingsAreRemembered()
    {
        MakeRoot();
        FDialogs->answers = {Path("root")};
        FWindow->btnDAT->click();
        QCOMPARE(FDialogs->calls[0].start, QString());  // nothing remembered yet
        FDialogs->answers = {Path("shared/team.xml")};
        FDialogs->filters = {};
        FWindow->actExchangeFile->trigger();
        QTRY_COMPARE(FWindow->ExchangeFile(), Path("shared/team.xml"));
        QVERIFY(QDir().mkpath(Path("shared")));
        QFile::copy(Path("work/export.xml"), Path("shared/team.xml"));
        FDialogs->answers = {Path("shared/team.xml"), Path("work/team.csv")};
        FDialogs->filters = {"Exchange files (*.xml)", "CSV files (*.csv)"};
        FWindow->actConvert->trigger();
        QTRY_VERIFY(fs::exists(StdPath("work/team.csv")));
        const QPoint moved = FWindow->pos() + QPoint(7, 5);
        FWindow->move(moved);
        QTRY_COMPARE(FWindow->pos(), moved);
        QTest::qWait(50);

        // A new window, as after a restart.
        FWindow.reset();
        auto dialogs = std::make_unique<TScriptedDialogs>();
        FDialogs = dialogs.get();
        FWindow = std::make_unique<TWatchedWindow>(std::move(dialogs));
        FWindow->show();
        QVERIFY(QTest::qWaitForWindowExposed(FWindow.get()));
        QTRY_COMPARE(FWindow->pos(), moved);
        QCOMPARE(FWindow->ExchangeFile(), Path("shared/team.xml"));
        CheckIdle();
        FDialogs->answers = {std::nullopt};
        FWindow->btnXML->click();
        QCOMPARE(FDialogs->calls.back().start, Path("root"));
        FDialogs->answers = {Path("shared/team.xml"), std::nullopt};
        FWindow->actConvert->trigger();
        QTRY_COMPARE(FDialogs->calls.size(), std::size_t(3));
        // From the exchange file to the translation file and type used last.
        QCOMPARE(FDialogs->calls.back().argument, Path("work/team.csv"));
        QVERIFY(OpenSettings()->fileName().startsWith(Path("settings")));
    }

    // ---- early and helpful errors ----

    void exportNamesAFolderItCannotWriteBeforeReading()
    {
        MakeRoot();
        FDialogs->answers = {Path("missing/team.xml")};
        FWindow->actExchangeFile->trigger();
        QTRY_COMPARE(FWindow->ExchangeFile(), Path("missing/team.xml"));
        FWindow->btnDAT->click();
        // No folder asked for, nothing read.
        QCOMPARE(FDialogs->calls.size(), std::size_t(1));
        QCOMPARE(FDialogs->errors.size(), 1);
        QVERIFY2(FDialogs->errors[0].startsWith(QDir::toNativeSeparators(Path("missing")) + ": cannot create files in this folder"),
                 qPrintable(FDialogs->errors[0]));
        QCOMPARE(LogLines(*FWindow).last(), "Export failed: " + FDialogs->errors[0]);
        CheckIdle();
    }

    void importWithoutExchangeFileOffersToChooseOne_data()
    {
        QTest::addColumn<int>("answer");  // to the question: 0 choose, 1 cancel
        QTest::addColumn<bool>("dryRun");
        QTest::newRow("import, chosen") << 0 << false;
        QTest::newRow("import, cancelled") << 1 << false;
        QTest::newRow("dry run, chosen") << 0 << true;
    }

    void importWithoutExchangeFileOffersToChooseOne()
    {
        QFETCH(int, answer);
        QFETCH(bool, dryRun);
        MakeRoot();
        FDialogs->answers = {Path("root")};
        FWindow->btnDAT->click();
        QVERIFY(QDir().mkpath(Path("team")));
        QVERIFY(QFile::rename(Path("work/export.xml"), Path("team/fr.xml")));
        const QStringList before = LogLines(*FWindow);

        FDialogs->askAnswers = {answer};
        FDialogs->answers = {Path("team/fr.xml"), Path("root")};
        (dryRun ? FWindow->actDryRun : FWindow->actImport)->trigger();
        QTRY_COMPARE(FDialogs->questions.size(), 1);
        QTRY_VERIFY(QApplication::overrideCursor() == nullptr);
        QCoreApplication::processEvents();
        QCOMPARE(FDialogs->questions[0],
                 "The exchange file '" + QDir::toNativeSeparators(Path("work/export.xml")) +
                     "' does not exist.\n\nChoose the exchange file that holds the translations?");
        QCOMPARE(FDialogs->errors, QStringList());
        if (answer == 1) {
            QCOMPARE(FDialogs->calls.size(), std::size_t(1));  // the export's folder only
            QCOMPARE(LogLines(*FWindow), before);
            return;
        }
        QCOMPARE(FDialogs->calls[1].kind + ":" + FDialogs->calls[1].title, QStringLiteral("open:Choose the exchange file"));
        QCOMPARE(FWindow->ExchangeFile(), Path("team/fr.xml"));
        QVERIFY2(LogLines(*FWindow).last().startsWith(dryRun ? "Dry run: " : "Data files were updated."),
                 qPrintable(LogLines(*FWindow).last()));
        CheckIdle();
    }


    // An export over an exchange file that holds translations asks first,
    // naming the file and the count: carry them over, replace the file
    // (keeping a dated copy), or cancel.
    void exportOverTranslationsAsks_data()
    {
        QTest::addColumn<int>("answer");
        QTest::newRow("carry them over") << 0;
        QTest::newRow("replace, keeping a copy") << 1;
        QTest::newRow("cancel") << 2;
    }

    void exportOverTranslationsAsks()
    {
        QFETCH(int, answer);
        MakeTranslatedExchangeFile();
        const std::string translated = ReadFile(StdPath("work/export.xml"));
        FDialogs->askAnswers = {answer};
        FDialogs->answers = {Path("root")};
        FWindow->btnDAT->click();

        QCOMPARE(FDialogs->errors, QStringList());
        QCOMPARE(FDialogs->questions.size(), 1);
        QVERIFY2(FDialogs->questions[0].startsWith("'" + QDir::toNativeSeparators(Path("work/export.xml")) +
                                                   "' holds 1 translation(s)."),
                 qPrintable(FDialogs->questions[0]));
        const QStringList backups = QDir(Path("work")).entryList({"export.xml.*.bak"}, QDir::Files);
        TMyItems items;
        TNullReporter quiet;
        LoadItemsFromXML(items, quiet, StdPath("work/export.xml"));
        switch (answer) {
        case 0:
            QCOMPARE(items.GetByID("menu.std", 0)->ItemTranslation(), std::string("Nouvelle partie"));
            QCOMPARE(backups, QStringList());
            break;
        case 1:
            QCOMPARE(items.GetByID("menu.std", 0)->ItemTranslation(), std::string());
            QCOMPARE(backups.size(), 1);
            QCOMPARE(ReadFile(StdPath("work/" + backups[0])), translated);
            break;
        default:
            QCOMPARE(FDialogs->calls.size(), std::size_t(0));  // no folder asked for
            QCOMPARE(ReadFile(StdPath("work/export.xml")), translated);
            QCOMPARE(LogLines(*FWindow), QStringList());
        }
        CheckIdle();
    }

    // ---- what happened, said ----

    // Every box shows plain text that can be selected: a folder named
    // "<i>team</i>" shows as it is named; a sentence longer than the box
    // wraps instead of being cut off.
    void boxesShowPlainSelectableText()
    {
        TQtDialogs dialogs;
        const QString text = QStringLiteral(
            "/home/<i>team</i>/a&nbsp;b.std: cannot open file\n\nCarry them over into the new export (each item "
            "keeps the translation of its text), or replace the file with an untranslated one?");
        QStringList seen;
        const auto inspect = [&] {
            QTimer::singleShot(0, this, [&] {
                auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                QVERIFY(box);
                // Shown or not yet, its label is measured below as before.
                static_cast<void>(QTest::qWaitForWindowExposed(box));
                const auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
                const int needed = label && label->wordWrap() ? label->heightForWidth(label->width()) : -1;
                const int high = label ? label->height() : 0;
                QTest::keyClick(box, Qt::Key_Escape);  // closed before any check can end the test here
                seen << box->text();
                QCOMPARE(box->textFormat(), Qt::PlainText);
                QVERIFY(box->textInteractionFlags() & Qt::TextSelectableByMouse);
                QVERIFY(box->textInteractionFlags() & Qt::TextSelectableByKeyboard);
                QVERIFY2(needed > 0 && high >= needed,
                         qPrintable(QStringLiteral("text cut off: %1 high, needs %2 wrapped").arg(high).arg(needed)));
            });
        };
        inspect();
        dialogs.ShowError(FWindow.get(), text);
        inspect();
        dialogs.ShowWarning(FWindow.get(), text);
        inspect();
        dialogs.ShowInformation(FWindow.get(), text);
        inspect();
        QCOMPARE(dialogs.Ask(FWindow.get(), text, {"Carry", "Replace", "Cancel"}, 2), 2);
        QCOMPARE(seen, QStringList(4, text));
    }

    // A data file that could not be replaced: the import ends with a warning
    // box naming it, and the log says so after its closing lines.
    void importThatCouldNotReplaceEveryDataFileSaysWhich()
    {
        MakeRoot();
        FDialogs->answers = {Path("root")};
        FWindow->btnDAT->click();
        // Once the first data file is replaced, the second is taken away
        // and a folder put in its place: its rename fails.
        FWindow->onStep = [this](TPhase phase) {
            if (phase != TPhase::ReplaceDataFiles || fs::is_directory(StdPath("root/text/dialog.std")))
                return;
            fs::remove(StdPath("root/text/dialog.std"));
            fs::create_directories(StdPath("root/text/dialog.std/inside"));
        };
        FDialogs->answers = {Path("root")};
        FWindow->btnXML->click();
        FWindow->onStep = nullptr;

        QCOMPARE(FDialogs->errors, QStringList());
        const QString failed = QDir::toNativeSeparators(Path("root/text/dialog.std"));
        QCOMPARE(FDialogs->warnings,
                 QStringList{"1 data file(s) could not be replaced and keep their old text:\n\n" + failed +
                             "\n\nThe log above says why."});
        QCOMPARE(LogLines(*FWindow).last(2),
                 (QStringList{"1 data file(s) could not be replaced and keep their old text:", "  " + failed}));
        CheckIdle();
    }

    // After a command, the focus is where it was: on the button pressed, or
    // where it was when a menu entry was chosen; after an error too.
    void focusReturnsWhereTheCommandStarted_data()
    {
        QTest::addColumn<QString>("start");  // a button's or an entry's name
        QTest::addColumn<bool>("fails");
        QTest::newRow("export button") << "btnDAT" << false;
        QTest::newRow("export button, failing") << "btnDAT" << true;
        QTest::newRow("import button, failing") << "btnXML" << true;
        QTest::newRow("translate button, failing") << "btnTranslate" << true;
        QTest::newRow("export entry, from the log") << "actExport" << true;
    }

    void focusReturnsWhereTheCommandStarted()
    {
        QFETCH(QString, start);
        QFETCH(bool, fails);
        MakeRoot();
        if (fails)  // an exchange file that cannot be read or written
            QVERIFY(QDir().mkpath(Path("work/export.xml")));
        FWindow->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(FWindow.get()));
        FDialogs->askAnswers = {0};
        if (start == "btnDAT" || start == "actExport")
            FDialogs->answers = {Path("root")};
        else
            FDialogs->answers = {Path("work/export.xml"), Path("root"), Path("work/out.xml")};
        QWidget* expected = nullptr;
        if (auto* button = FWindow->findChild<QPushButton*>(start)) {
            button->setFocus();
            expected = button;
            QTest::keyClick(button, Qt::Key_Space);
        } else {
            FWindow->memLog->setFocus();
            expected = FWindow->memLog;
            FWindow->findChild<QAction*>(start)->trigger();
        }
        QTRY_VERIFY(QApplication::overrideCursor() == nullptr &&
                    (fails ? !FDialogs->errors.isEmpty() : !FDialogs->calls.empty()));
        QCoreApplication::processEvents();
        QCOMPARE(FDialogs->errors.size(), fails ? 1 : 0);
        QCOMPARE(QApplication::focusWidget(), expected);
    }

    // ---- progress ----

    // The lower bar is the whole command and never moves back while it
    // runs; every phase lets events through (so the window paints to the
    // end), and the status line says the phases without files.
    void progressNeverRunsBackwards_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QStringList>("answers");
        QTest::addColumn<QStringList>("statuses");  // seen while the command ran
        QTest::addColumn<bool>("background");  // shown at the refresh pace only: few values
        QTest::addColumn<int>("files");  // data files of 2000 entries: enough that every phase takes a while
        // The export writes each data file's items as it reads it: the status
        // names the data files, and the exchange file only while it is finished;
        // the import and its dry run read the exchange file as they rebuild.
        QTest::newRow("export") << "actExport" << QStringList{"root"} << QStringList{} << false << 30;
        QTest::newRow("import") << "actImport" << QStringList{"root"}
                                << QStringList{"Replacing data files…"} << false << 30;
        QTest::newRow("dry run") << "actDryRun" << QStringList{"root"} << QStringList{} << false << 30;
        // The merge streams both files: it needs more of them to take a while.
        QTest::newRow("carry translations")
            << "actMerge" << QStringList{"work/export.xml", "work/export.xml", "work/merged.xml"}
            << QStringList{"Reading export.xml…", "Writing merged.xml…"} << false << 150;
        QTest::newRow("convert") << "actConvert" << QStringList{"work/export.xml", "work/out.po"} << QStringList{}
                                 << true << 30;
        QTest::newRow("check") << "actCheck" << QStringList{"work/export.xml"} << QStringList{} << true << 30;
        QTest::newRow("statistics") << "actStats" << QStringList{"work/export.xml"} << QStringList{} << true << 30;
    }

    void progressNeverRunsBackwards()
    {
        QFETCH(QString, action);
        QFETCH(QStringList, answers);
        QFETCH(QStringList, statuses);
        QFETCH(bool, background);
        QFETCH(int, files);
        for (int f = 0; f < files; ++f)
            WriteFile(StdPath(QStringLiteral("root/f%1.std").arg(f)),
                      WellFormedDataFile(std::vector<std::string>(2000, "Cartman " + std::to_string(f))));
        {
            TCommandState state;
            TNullReporter quiet;
            ExportCommand(state, quiet, StdPath("root"), StdPath("work/export.xml"));
        }
        // The status line as each step finds it.
        QStringList seen;
        FWindow->onStep = [&](TPhase) {
            if (!seen.contains(FWindow->lblFileName->text()))
                seen << FWindow->lblFileName->text();
        };
        QList<int> lower;
        connect(FWindow->ProgressBarTotal, &QProgressBar::valueChanged, this, [&](int value) {
            if (QApplication::overrideCursor() != nullptr)
                lower << value;
        });
        for (const QString& answer : answers)
            FDialogs->answers.push_back(Path(answer));
        FWindow->findChild<QAction*>(action)->trigger();
        QTRY_VERIFY(!FDialogs->calls.empty() && QApplication::overrideCursor() == nullptr);
        FWindow->onStep = nullptr;

        QCOMPARE(FDialogs->errors, QStringList());
        QVERIFY2(background || lower.size() >= 2, qPrintable(QStringLiteral("%1 values").arg(lower.size())));
        QString values;
        for (int v : lower)
            values += QString::number(v) + ' ';
        QVERIFY2(std::is_sorted(lower.begin(), lower.end()), qPrintable(values));
        for (const QString& status : statuses)
            QVERIFY2(seen.contains(status), qPrintable(status + " not in: " + seen.join(" | ")));
        // Events went through in every phase the core announced.
        for (const auto& [phase, events] : FWindow->eventsInPhase)
            QVERIFY2(events > 0, qPrintable(QStringLiteral("no events in phase %1").arg(int(phase))));
        CheckIdle();
    }

    // ---- the screen ----

    // The main window, the About window, a message box and the folder
    // dialog fit the screen, frames included, whatever the scaling
    // (QT_SCALE_FACTOR; see the runs at 150 % and 200 % in CMakeLists.txt).
    void windowsFitTheScreen()
    {
        const QRect screen = FWindow->screen()->availableGeometry();
        const auto fits = [&](const QWidget* w) {
            return screen.contains(w->frameGeometry()) ? QString()
                                                       : QStringLiteral("%1 at %2,%3 %4x%5 on %6x%7")
                                                             .arg(w->objectName())
                                                             .arg(w->frameGeometry().x())
                                                             .arg(w->frameGeometry().y())
                                                             .arg(w->frameGeometry().width())
                                                             .arg(w->frameGeometry().height())
                                                             .arg(screen.width())
                                                             .arg(screen.height());
        };
        QTRY_COMPARE(fits(FWindow.get()), QString());
        // The buttons and the rows under the log keep their sizes.
        QCOMPARE(FWindow->btnAbout->geometry(), QRect(432, 8, 78, 25));
        QCOMPARE(FWindow->lblFileName->height(), 13);
        QVERIFY(FWindow->pnlClient->rect().contains(FWindow->btnAbout->geometry()));

        QStringList checked;
        const auto checkModal = [&](const QString& name) {
            QTimer::singleShot(0, this, [&, name] {
                QWidget* modal = QApplication::activeModalWidget();
                QVERIFY(modal);
                // Shown or not yet, its geometry is checked below as before.
                static_cast<void>(QTest::qWaitForWindowExposed(modal));
                QTest::qWait(100);  // framed by the window manager
                QString problem = fits(modal);
                // Every button of the dialog is inside its window.
                for (const QAbstractButton* b : modal->findChildren<QAbstractButton*>())
                    if (b->isVisible() && !modal->rect().contains(QRect(b->mapTo(modal, QPoint()), b->size())))
                        problem += " button " + b->text() + " outside";
                modal->close();  // closed before any check can end the test here
                QVERIFY2(problem.isEmpty(), qPrintable(name + ": " + problem));
                checked << name;
            });
        };
        checkModal("About");
        FWindow->btnAbout->click();
        TQtDialogs dialogs;
        checkModal("warning");
        dialogs.ShowWarning(FWindow.get(), QString("1 data file could not be replaced: ") + QString(300, 'x'));
        checkModal("folder dialog");
        dialogs.PickFolder(FWindow.get(), kExportTitle, FDir->path());
        QCOMPARE(checked, (QStringList{"About", "warning", "folder dialog"}));
    }

    // A resizable window is shrunk to fit the screen as it is shown and
    // centred on the main window, frames included, moved only as far as the
    // screen needs: the check's window here; the statistics' window and the
    // file dialogs are placed by the same rule.
    void resizableWindowsFitAndAreCentred_data()
    {
        QTest::addColumn<bool>("larger");  // larger than the screen, or smaller than the main window
        QTest::newRow("smaller than the main window") << false;
        QTest::newRow("larger than the screen") << true;
    }

    void resizableWindowsFitAndAreCentred()
    {
        QFETCH(bool, larger);
        const QRect screen = FWindow->screen()->availableGeometry();
        auto* check = new TfrmCheck(*FDialogs, Path("work/small.xml"), {}, QStringLiteral("No problems found."),
                                    QString(), FWindow.get());
        check->setWindowFlag(Qt::Window);
        check->resize(larger ? screen.size() + QSize(300, 200) : QSize(300, 200).expandedTo(check->minimumSizeHint()));
        const QSize asked = check->size();
        check->show();
        QVERIFY(QTest::qWaitForWindowExposed(check));
        const auto expected = [&] {
            QRect frame(QPoint(), check->frameGeometry().size());
            frame.moveCenter(FWindow->frameGeometry().center());
            frame.moveLeft(std::clamp(frame.left(), screen.left(), std::max(screen.left(), screen.right() + 1 - frame.width())));
            frame.moveTop(std::clamp(frame.top(), screen.top(), std::max(screen.top(), screen.bottom() + 1 - frame.height())));
            return frame;
        };
        const auto where = [&] {
            const QRect f = check->frameGeometry(), e = expected();
            return QStringLiteral("frame %1,%2 %3x%4, expected at %5,%6 on %7x%8")
                .arg(f.x()).arg(f.y()).arg(f.width()).arg(f.height())
                .arg(e.x()).arg(e.y()).arg(screen.width()).arg(screen.height());
        };
        QTRY_VERIFY2(screen.contains(check->frameGeometry()), qPrintable(where()));
        QTRY_VERIFY2(CentreDistance(check->frameGeometry(), expected()) <= 1, qPrintable(where()));
        if (!larger)
            QCOMPARE(check->size(), asked);
        check->close();
    }
};

QTEST_MAIN(TestFrmMain)
#include "test_frmMain.moc"
