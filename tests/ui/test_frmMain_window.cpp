// SPDX-License-Identifier: MIT
// The main window itself: its layout, its keys, its boxes, its place and
// size on the screen, and what it shows to a screen reader.
#include <QRegularExpression>
#include <QStandardPaths>

#include "batch/stats.h"
#include "ui/background.h"

#include "tests/ui/main_window_fixture.h"

using namespace glossmith;
using namespace glossmith::test;

class TestFrmMainWindow : public QObject, protected TMainWindowFixture {
    Q_OBJECT

private slots:
    void init() { Init(); }
    void cleanup() { Cleanup(); }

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
        QCOMPARE(entries(FWindow->mnuFile), (QStringList{"&Open for translation…", "&Export to XML…", "&Import from XML…",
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

    // The window can be made larger: the buttons keep their places, the log
    // takes the room, the bars and the status stay at the bottom. It cannot
    // be made smaller than its layout, and it opens again at the size the
    // user gave it.
    void resizingGivesTheLogTheRoomAndIsRemembered()
    {
        const int menuHeight = FWindow->mnuMain->height();
        const QSize larger(624, 418 + menuHeight);
        FWindow->resize(larger);
        QTRY_COMPARE(FWindow->size(), larger);
        const auto checkPlaces = [&] {
            QCOMPARE(FWindow->btnDAT->geometry(), QRect(8, 8, 150, 25));
            QCOMPARE(FWindow->btnAbout->geometry(), QRect(432, 8, 78, 25));
            QCOMPARE(FWindow->memLog->geometry(), QRect(8, 39, 603, 310));
            QCOMPARE(FWindow->ProgressBar->geometry(), QRect(8, 355, 602, 18));
            QCOMPARE(FWindow->ProgressBarTotal->geometry(), QRect(8, 376, 602, 18));
            QCOMPARE(FWindow->lblFileName->geometry(), QRect(8, 400, 603, 13));
        };
        checkPlaces();
        // A long path in the status line has the width the window gives it.
        QVERIFY(FWindow->lblFileName->width() > 503);

        OpenWindow();
        QTRY_COMPARE(FWindow->size(), larger);
        checkPlaces();

        FWindow->resize(300, 200);
        QTRY_COMPARE(FWindow->size(), QSize(524, 368 + menuHeight));
        QCOMPARE(FWindow->memLog->geometry(), QRect(8, 39, 503, 260));
    }

    // Every control says to a screen reader what it is: the buttons, the
    // log, both bars, the status line and the menus, and the controls of
    // the check's and the statistics' windows.
    void everyControlHasAnAccessibleName()
    {
        const auto nameless = [](const QWidget* window) {
            QStringList found;
            for (const QWidget* w : window->findChildren<QWidget*>()) {
                const bool control = qobject_cast<const QAbstractButton*>(w) || qobject_cast<const QPlainTextEdit*>(w) ||
                                     qobject_cast<const QProgressBar*>(w) || qobject_cast<const QLabel*>(w) ||
                                     qobject_cast<const QMenuBar*>(w) || qobject_cast<const QMenu*>(w) ||
                                     qobject_cast<const QComboBox*>(w) || qobject_cast<const QAbstractItemView*>(w);
                // The menus as they pop up; of the rest what is shown (not
                // the menu bar's overflow button, shown only where the menus
                // do not fit, nor the parts of a combo box or a table).
                const bool shown = (w->isVisibleTo(window) && w->parentWidget() == w->window()) ||
                                   w->parentWidget() == window->findChild<QWidget*>(QStringLiteral("pnlClient")) ||
                                   qobject_cast<const QMenuBar*>(w) ||
                                   (qobject_cast<const QMenu*>(w) && !w->objectName().isEmpty());
                if (control && shown && w->accessibleName().isEmpty())
                    found << QString::fromLatin1(w->metaObject()->className()) + QLatin1Char(' ') + w->objectName();
            }
            return found.join(QStringLiteral(", "));
        };
        QCOMPARE(nameless(FWindow.get()), QString());
        QCOMPARE(FWindow->memLog->accessibleName(), QStringLiteral("Log"));
        QVERIFY(FWindow->ProgressBar->accessibleName() != FWindow->ProgressBarTotal->accessibleName());
        QCOMPARE(FWindow->btnDAT->accessibleName(), QStringLiteral("export to xml"));

        TfrmCheck check(*FDialogs, Path("work/fr.po"), {QStringLiteral("placeholders\tmenu.std:0\t3\tlost {0}")},
                        QStringLiteral("1 problem found."), QStringLiteral("missing: ä"), FWindow.get());
        QCOMPARE(nameless(&check), QString());
        TfrmStats stats(Path("work/fr.po"), TStats(), FWindow.get());
        QCOMPARE(nameless(&stats), QString());
    }

    // Each command that writes to the log starts with a line of its own,
    // after an empty one, so that one command's lines do not seem to go on
    // into the next one's; a command cancelled in its dialog leaves none.
    void logMarksTheStartOfEachCommand()
    {
        MakeRoot();
        FDialogs->answers = {Path("root")};
        FWindow->btnDAT->click();
        FDialogs->answers = {std::nullopt};
        FWindow->btnXML->click();  // cancelled
        FDialogs->answers = {Path("missing")};
        FWindow->btnXML->click();  // fails
        const QStringList lines = AllLogLines(*FWindow);
        QStringList marks;
        for (int i = 0; i < lines.size(); ++i)
            if (IsStartMark(lines[i])) {
                marks << lines[i].section(QLatin1Char(','), 0, 0);
                QVERIFY2(i == 0 || lines[i - 1].isEmpty(), qPrintable(lines.join('\n')));
            }
        QCOMPARE(marks, (QStringList{"=== Export", "=== Import"}));
        QVERIFY(IsStartMark(lines.value(0)));
        QCOMPARE(lines.value(1), QStringLiteral("menu.std"));
        QVERIFY2(lines.constLast().startsWith("Import failed: "), qPrintable(lines.constLast()));
    }

    // What work on a second thread reports reaches the log a share at a
    // time: 30,000 warnings at once (a convert of a damaged file) do not
    // keep the window from painting, and every one of them gets there, in
    // order, and into the box after the command.
    void manyLinesFromASecondThreadReachTheLogAShareAtATime()
    {
        constexpr int kWarnings = 30000;
        TThreadReporter work;
        for (int i = 0; i < kWarnings; ++i)
            work.Warn("fr.csv: row " + std::to_string(i + 2) + ": item a.std:1: the text is now \"No\", not \"Nope\"");
        QElapsedTimer clock;
        clock.start();
        FWindow->reporter->ShowReport(work);
        const qint64 first = clock.elapsed();
        QVERIFY(FWindow->reporter->HasPending());
        QVERIFY2(first < 300, qPrintable(QStringLiteral("%1 ms without painting").arg(first)));
        int shares = 1;
        while (FWindow->reporter->HasPending()) {
            FWindow->reporter->ShowPending();
            ++shares;
        }
        QVERIFY(shares > 2);
        const QStringList log = LogLines(*FWindow);
        QCOMPARE(log.size(), kWarnings);
        QCOMPARE(log.constFirst(), QStringLiteral("warning: fr.csv: row 2: item a.std:1: the text is now \"No\", not \"Nope\""));
        QVERIFY(log.constLast().startsWith(QStringLiteral("warning: fr.csv: row %1:").arg(kWarnings + 1)));
        QCOMPARE(FWindow->reporter->Warnings().size(), kWarnings);
    }

    // The core's messages say ROOT and --language where the command line
    // is used; the window names the folder chosen and what it does instead.
    void coreMessagesInTheWindowsWords_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("root");
        QTest::addColumn<QString>("shown");
        const QString noData = "no data file (*.std) under ROOT, but the exchange file has 4 items: nothing was rebuilt";
        QTest::newRow("the folder chosen") << noData << "/games/sp"
                                           << "no data file (*.std) under '/games/sp', but the exchange file has 4 "
                                              "items: nothing was rebuilt";
        QTest::newRow("before one is chosen") << noData << ""
                                              << "no data file (*.std) under the folder chosen, but the exchange "
                                                 "file has 4 items: nothing was rebuilt";
        QTest::newRow("the language")
            << "fr.po: no language given and none in the file name; the header names none (give --language LANG)" << ""
            << "fr.po: no language given and none in the file name; the header names none (name the file after its "
               "language, as fr.po or pt-BR.xlf)";
        QTest::newRow("a folder named ROOT") << "text\\ROOT\\menu.std: under ROOT\\menu.std" << "/games/sp"
                                             << "text\\ROOT\\menu.std: under '/games/sp'\\menu.std";
        QTest::newRow("the import's warning")
            << "items naming a data file that is not under ROOT or an ID that its data file does not have (not used): 1"
            << "/games/sp"
            << "items naming a data file that is not under '/games/sp' or an ID that its data file does not have (not "
               "used): 1";
    }

    void coreMessagesInTheWindowsWords()
    {
        QFETCH(QString, line);
        QFETCH(QString, root);
        QFETCH(QString, shown);
        QCOMPARE(QString::fromStdString(InWindowWords(line.toStdString(), root)), shown);
    }

    // So too in the log and the boxes of a command: an import into a folder
    // without data files names that folder.
    void importWarningNamesTheFolderChosen()
    {
        MakeTranslatedExchangeFile();
        QVERIFY(QDir().mkpath(Path("empty")));
        FDialogs->answers = {Path("empty")};
        FWindow->btnXML->click();
        const QString folder = "under '" + QDir::toNativeSeparators(Path("empty")) + "'";
        const QString log = LogLines(*FWindow).join('\n');
        QVERIFY2(log.contains(folder) && !log.contains("ROOT"), qPrintable(log));
        QCOMPARE(FDialogs->information.size(), 1);
        QVERIFY2(FDialogs->information[0].contains(folder), qPrintable(FDialogs->information[0]));
    }

    // On Windows the exchange file starts in the user's documents, where a
    // new version unpacked over the program's folder cannot take it away;
    // elsewhere in the folder the program was started in.
    void defaultExchangeFile()
    {
        const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        QCOMPARE(DefaultExchangeFile(true), QDir(documents).filePath("Glossmith/export.xml"));
        QVERIFY(!DefaultExchangeFile(true).startsWith(QCoreApplication::applicationDirPath() + "/"));
        QCOMPARE(DefaultExchangeFile(false), QDir(Path("work")).absoluteFilePath("export.xml"));
        // The window starts with it until one is chosen.
        OpenSettings()->remove(QStringLiteral("exchangeFile"));
        OpenWindow();
#ifdef _WIN32
        QCOMPARE(FWindow->ExchangeFile(), DefaultExchangeFile(true));
#else
        QCOMPARE(FWindow->ExchangeFile(), DefaultExchangeFile(false));
#endif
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

    // Every box shows plain text that can be selected: a folder named
    // "<i>team</i>" shows as it is named; a sentence longer than the box
    // wraps instead of being cut off.
    // A box lists no more lines than the screen holds, says how many more
    // the log has, and is never taller than the screen, its buttons in view:
    // 100,000 warnings (a convert of a damaged file) show at once, and
    // paragraphs that wrap many times scroll.
    void boxesFitTheScreen_data()
    {
        QTest::addColumn<int>("count");     // warnings, one paragraph each
        QTest::addColumn<int>("length");    // characters of each
        QTest::addColumn<bool>("allShown");
        QTest::newRow("a few") << 3 << 60 << true;
        QTest::newRow("100,000") << 100000 << 80 << false;
        QTest::newRow("40 that wrap") << 40 << 600 << false;
        QTest::newRow("one that wraps past the screen") << 1 << 20000 << true;
    }

    void boxesFitTheScreen()
    {
        QFETCH(int, count);
        QFETCH(int, length);
        QFETCH(bool, allShown);
        // Words of eight letters, as a message's words wrap.
        QString body;
        while (body.size() < length)
            body += QStringLiteral("xxxxxxxx ");
        body.truncate(length);
        QStringList warnings;
        for (int i = 0; i < count; ++i)
            warnings << QStringLiteral("warning %1: ").arg(i) + body;
        const QString text = QStringLiteral("The command finished with warnings:\n\n") + warnings.join("\n\n");
        const QRect screen = FWindow->screen()->availableGeometry();
        QString problem, shown;
        QTimer::singleShot(0, this, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box) {
                problem = "no box";
                return;
            }
            static_cast<void>(QTest::qWaitForWindowExposed(box));
            QTest::qWait(100);  // framed by the window manager
            shown = box->text();
            if (!screen.contains(box->frameGeometry()))
                problem += QStringLiteral("box at %1,%2 %3x%4 on %5x%6 ")
                               .arg(box->frameGeometry().x()).arg(box->frameGeometry().y())
                               .arg(box->frameGeometry().width()).arg(box->frameGeometry().height())
                               .arg(screen.width()).arg(screen.height());
            for (const QAbstractButton* b : box->buttons())
                if (!b->isVisible() || !box->rect().contains(QRect(b->mapTo(box, QPoint()), b->size())))
                    problem += " button " + b->text() + " not in view";
            // The text itself is shown, where it scrolls too.
            const auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
            if (!label || !label->isVisible() ||
                label->visibleRegion().boundingRect().height() < std::min(label->height(), screen.height() / 3))
                problem += " text not shown";
            box->close();
        });
        QElapsedTimer timer;
        timer.start();
        TQtDialogs().ShowInformation(FWindow.get(), text);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        QVERIFY2(timer.elapsed() < 10000, qPrintable(QString::number(timer.elapsed())));
        if (allShown) {
            QCOMPARE(shown, text);
            return;
        }
        const QRegularExpressionMatch more =
            QRegularExpression(QStringLiteral("\n\nand (\\d+) more \\(see the log\\)$")).match(shown);
        QVERIFY2(more.hasMatch(), qPrintable(shown.right(200)));
        const int listed = int(shown.count(QStringLiteral("warning ")));
        QVERIFY(listed > 0);
        QCOMPARE(listed + more.captured(1).toInt(), count);
        // The lines shown are the first ones, whole.
        QVERIFY(text.startsWith(shown.left(shown.lastIndexOf(QStringLiteral("\n\nand ")))));
    }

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

QTEST_MAIN(TestFrmMainWindow)
#include "test_frmMain_window.moc"
