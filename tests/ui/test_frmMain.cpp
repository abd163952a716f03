// The main window, driven through its buttons with scripted dialogs.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <deque>
#include <functional>
#include <filesystem>
#include <map>

#include "data/datafile.h"
#include "data/exchange.h"
#include "data/items.h"
#include "tests/test_helpers.h"
#include "ui/dialogs.h"
#include "ui/ufrmAbout.h"
#include "ui/ufrmMain.h"

using namespace glossmith;
using glossmith::test::ReadFile;
using glossmith::test::WellFormedDataFile;
using glossmith::test::WriteFile;
namespace fs = std::filesystem;

namespace {

const QString kPickerTitle = QStringLiteral("Select ROOT folder with extracted data files...");
const QString kLogRule = QString(47, QLatin1Char('-'));

// Answers the window's dialogs from a script and records what was asked.
class TScriptedDialogs : public TDialogs {
public:
    struct TCall {
        QString kind;  // "folder", "open", "save"
        QString argument;  // the picker's title or the dialog's starting file name
        bool busy;  // the busy cursor was on while the dialog was shown
    };
    std::deque<std::optional<QString>> answers;
    std::vector<TCall> calls;
    QStringList errors;
    std::deque<bool> stopAnswers;  // to the question on closing; keep running when none is left
    QStringList stopQuestions;

    std::optional<QString> PickFolder(QWidget*, const QString& title) override { return Answer("folder", title); }
    std::optional<QString> OpenFile(QWidget*, const QString& name) override { return Answer("open", name); }
    std::optional<QString> SaveFile(QWidget*, const QString& name) override { return Answer("save", name); }
    void ShowError(QWidget*, const QString& text) override { errors << text; }
    bool AskStop(QWidget*, const QString& text) override
    {
        stopQuestions << text;
        if (stopAnswers.empty())
            return false;
        const bool answer = stopAnswers.front();
        stopAnswers.pop_front();
        return answer;
    }
    void ShowInformation(QWidget*, const QString& text) override { information << text; }
    QStringList information;

private:
    std::optional<QString> Answer(const char* kind, const QString& argument)
    {
        calls.push_back({QString::fromLatin1(kind), argument, QApplication::overrideCursor() != nullptr});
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

// The main window, with a hook that sees every log line once it is shown:
// the tests act at a known point of a command through it.
class TWatchedWindow : public TfrmMain {
public:
    using TfrmMain::TfrmMain;
    std::function<void(const std::string&)> onLog;

protected:
    void DoLog(const std::string& line) override
    {
        TfrmMain::DoLog(line);
        if (onLog)
            onLog(line);
    }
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

QStringList LogLines(const TfrmMain& w)
{
    QStringList lines = w.memLog->toPlainText().split(QLatin1Char('\n'));
    if (lines == QStringList{QString()})
        lines.clear();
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
        QCOMPARE(FWindow->lblFileName->text(), QString());
    }

private slots:
    void init()
    {
        FDir = std::make_unique<QTemporaryDir>();
        QVERIFY(FDir->isValid());
        QVERIFY(QDir().mkpath(Path("work")));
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
        QCOMPARE(FWindow->size(), QSize(524, 368));
        QCOMPARE(FWindow->minimumSize(), FWindow->maximumSize());
        struct TRow {
            QWidget* widget;
            QRect rect;
            QString caption;
            bool visible;
        };
        const TRow rows[] = {
            {FWindow->btnDAT, {8, 8, 150, 25}, "export to xml", true},
            {FWindow->btnXML, {167, 8, 150, 25}, "import from xml", true},
            {FWindow->btnAbout, {432, 8, 78, 25}, "About", true},
            {FWindow->btnTranslate, {336, 8, 71, 25}, "translate", false},
            {FWindow->memLog, {8, 39, 503, 260}, "", true},
            {FWindow->ProgressBar, {8, 305, 502, 18}, "", true},
            {FWindow->ProgressBarTotal, {8, 326, 502, 18}, "", true},
            {FWindow->lblFileName, {8, 350, 503, 13}, "", true},
        };
        for (const TRow& row : rows) {
            QCOMPARE(row.widget->geometry(), row.rect);
            QCOMPARE(row.widget->isVisible(), row.visible);
            if (auto* button = qobject_cast<QPushButton*>(row.widget))
                QCOMPARE(button->text(), row.caption);
        }
        QCOMPARE(LogLines(*FWindow), QStringList());
        CheckIdle();

        // Tab goes from button to button and skips the log. Under a window
        // manager keys reach the window only once it is active.
        FWindow->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(FWindow.get()));
        FWindow->btnDAT->setFocus();
        const QWidget* expected[] = {FWindow->btnXML, FWindow->btnAbout, FWindow->btnDAT};
        for (const QWidget* next : expected) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), next);
        }
    }

    void controlsFollowTheirAnchors()
    {
        // The window keeps its size, but where the platform gives it more
        // room the log grows and the bars and the status stay at the bottom.
        FWindow->setFixedSize(624, 418);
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
        QCOMPARE(FDialogs->calls[0].argument, kPickerTitle);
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

        QCOMPARE(FDialogs->errors, QStringList{"no data file (*.std) under " + Path("root") +
                                               "; 'export.xml' was left as it was"});
        QCOMPARE(LogLines(*FWindow), QStringList());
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
        QCOMPARE(FDialogs->calls.back().argument, kPickerTitle);
        QCOMPARE(LogLines(*FWindow).mid(5).last(3), (QStringList{"", kLogRule, "Data files were updated."}));
        QCOMPARE(DataFileTexts(StdPath("root/text/dialog.std"), "text\\dialog.std"),
                 (std::vector<std::string>{"Hello, new kid.", "Ça roule ?"}));
        QCOMPARE(DataFileTexts(StdPath("root/menu.std"), "menu.std"),
                 (std::vector<std::string>{"New Game", "Options"}));
        QVERIFY(!fs::exists(StdPath("root/menu.tran")));
        CheckIdle();
    }

    // Warnings leave the log as it is and come in one information box.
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
        QCOMPARE(LogLines(*FWindow).mid(before.size()),
                 (QStringList{"menu.std", "text\\dialog.std", "", kLogRule, "Data files were updated."}));
        QCOMPARE(FDialogs->information.size(), 1);
        QCOMPARE(FDialogs->information[0],
                 QStringLiteral("The command finished with warnings:\n\n"
                                "translated entries whose Value differs from the text in the data file (translated "
                                "from another text: is the exchange file older than the data, or from other data?): "
                                "1, at export.xml:3 menu.std:0\n\n"
                                "items that appear more than once (the first is used): 1, at export.xml:27 menu.std:1"));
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
        QCOMPARE(LogLines(*FWindow), QStringList());  // the merge writes no log lines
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
        QCOMPARE(enabledChanges.count, 0);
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
        QTest::newRow("export: exchange file cannot be written") << 0 << "dir" << "export.xml";
        QTest::newRow("import: exchange file missing") << 1 << "missing" << "export.xml";
        QTest::newRow("import: exchange file malformed") << 1 << "malformed" << "export.xml";
        QTest::newRow("translate: first file missing") << 2 << "missing" << "export.xml";
    }

    void failureIsReportedAndWindowRecovers()
    {
        QFETCH(int, button);
        QFETCH(QString, exchangeFile);
        QFETCH(QString, errorMentions);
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
        QVERIFY(!LogLines(*FWindow).contains(kLogRule));
        QCOMPARE(ReadFile(StdPath("root/menu.std")), menuBefore);
        // Nothing half-written is left behind.
        QCOMPARE(QDir(Path("work")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), workBefore);
        CheckIdle();

        // The window is usable again: an export in a clean folder succeeds.
        QVERIFY(QDir().mkpath(Path("clean")));
        QVERIFY(QDir::setCurrent(Path("clean")));
        FDialogs->answers = {Path("root")};
        FWindow->btnDAT->click();
        QCOMPARE(FDialogs->errors.size(), 1);
        QCOMPARE(LogLines(*FWindow).last(), QStringLiteral("Text items were exported to file 'export.xml'"));
        CheckIdle();
    }

    void logKeepsEveryLineAndFollowsTheEnd()
    {
        TReporter& reporter = *FWindow;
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
        TReporter& reporter = *FWindow;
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
        TReporter& reporter = *FWindow;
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
        QVERIFY2(paints.count >= 2 && paints.count <= elapsed / interval + 2, qPrintable(seen));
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
        // interval: the window last let events through before it began.
        FWindow->onLog = [](const std::string& line) {
            if (line == "big.std")
                BusyFor(2 * TfrmMain::kRefreshInterval);
        };
        QList<int> shown;  // values shown while big.std is being worked on
        connect(FWindow->ProgressBar, &QProgressBar::valueChanged, this, [&](int value) {
            if (FWindow->lblFileName->text().endsWith(QStringLiteral("big.std")))
                shown << value;
        });
        FDialogs->answers = {Path("root")};
        (import ? FWindow->btnXML : FWindow->btnDAT)->click();

        QCOMPARE(FDialogs->errors, QStringList());
        const auto between = [](int value) { return value > 0 && value < kEntries; };
        QVERIFY2(std::any_of(shown.begin(), shown.end(), between), qPrintable(QStringLiteral("%1 values").arg(shown.size())));
        for (int i = 1; i < shown.size(); ++i)
            QVERIFY2(shown[i] > shown[i - 1] || shown[i] == 0, "moved back within a pass");
        CheckIdle();
    }

    void statusKeepsTheFileNameVisible()
    {
        TReporter& reporter = *FWindow;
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
        QCOMPARE(FWindow->lblFileName->text(), QString());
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
        FWindow->btnXML->setFocus();
        QTest::keyClick(FWindow->btnXML, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(FDialogs->calls.size(), std::size_t(1));
        QCOMPARE(FDialogs->calls[0].kind, QStringLiteral("folder"));
    }

    void tabLeavesTheLog()
    {
        TReporter& reporter = *FWindow;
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
        TReporter& reporter = *FWindow;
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
                QTRY_VERIFY2(CentreDistance(modal->frameGeometry(), FWindow->frameGeometry()) <= 1,
                             qPrintable(name));
                checked << name;
                close(modal);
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
            // and for the import its new version is already written.
            FWindow->onLog = [this](const std::string& line) {
                if (line == "b.std")
                    FWindow->close();
            };
            FDialogs->answers = {Path("root")};
            (button == 0 ? FWindow->btnDAT : FWindow->btnXML)->click();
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
};

QTEST_MAIN(TestFrmMain)
#include "test_frmMain.moc"
