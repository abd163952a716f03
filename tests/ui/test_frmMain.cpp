// The main window, driven through its buttons with scripted dialogs.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <deque>
#include <filesystem>

#include "data/datafile.h"
#include "data/exchange.h"
#include "data/items.h"
#include "tests/test_helpers.h"
#include "ui/ufrmAbout.h"
#include "ui/ufrmMain.h"

using namespace glossmith;
using glossmith::test::ReadFile;
using glossmith::test::WellFormedDataFile;
using glossmith::test::WriteFile;
namespace fs = std::filesystem;

namespace {

const QString kPickerTitle = QStringLiteral("Select ROOT folder with extracted data files...");
const QString kRule = QString(47, QLatin1Char('-'));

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

    std::optional<QString> PickFolder(QWidget*, const QString& title) override { return Answer("folder", title); }
    std::optional<QString> OpenFile(QWidget*, const QString& name) override { return Answer("open", name); }
    std::optional<QString> SaveFile(QWidget*, const QString& name) override { return Answer("save", name); }
    void ShowError(QWidget*, const QString& text) override { errors << text; }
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
    std::unique_ptr<TfrmMain> FWindow;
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
        FWindow = std::make_unique<TfrmMain>(std::move(dialogs));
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

        // Tab goes from button to button and skips the log.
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
        QCOMPARE(LogLines(*FWindow), (QStringList{"menu.std", "text\\dialog.std", "", kRule,
                                                  "Text items were exported to file 'export.xml'"}));
        QCOMPARE(ExchangeItemCount(StdPath("work/export.xml")), std::size_t(4));
        CheckIdle();
    }

    void exportOfEmptyRootWritesEmptyExchangeFile()
    {
        QVERIFY(QDir().mkpath(Path("root")));
        FDialogs->answers = {Path("root")};
        QTest::mouseClick(FWindow->btnDAT, Qt::LeftButton);

        QCOMPARE(FDialogs->errors, QStringList());
        QCOMPARE(LogLines(*FWindow), (QStringList{"", kRule, "Text items were exported to file 'export.xml'"}));
        QCOMPARE(ExchangeItemCount(StdPath("work/export.xml")), std::size_t(0));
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
        QCOMPARE(LogLines(*FWindow).mid(5).last(3), (QStringList{"", kRule, "Data files were updated."}));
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
                 (QStringList{"menu.std", "text\\dialog.std", "", kRule, "Data files were updated."}));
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
        const QStringList once{"menu.std", "text\\dialog.std", "", kRule, "Text items were exported to file 'export.xml'"};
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
        QVERIFY(!LogLines(*FWindow).contains(kRule));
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
