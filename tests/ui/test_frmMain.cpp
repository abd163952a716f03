// SPDX-License-Identifier: MIT
// The main window's commands, driven through its buttons and menus with
// scripted dialogs.
#include "tests/ui/main_window_fixture.h"

using namespace glossmith;
using namespace glossmith::test;

class TestFrmMain : public QObject, protected TMainWindowFixture {
    Q_OBJECT

private slots:
    void init() { Init(); }
    void cleanup() { Cleanup(); }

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

    // The window's merge reports as the command line's: what it did, the
    // items whose text changed (left untranslated), the translations that
    // found no item; it names the file it wrote and offers the suggestions.
    void translateButtonMergesTranslations()
    {
        TNullReporter quiet;
        {
            TMyItems fresh, old;
            fresh.Add("menu.std", 0)->SetItemValue("Options");
            fresh.Add("menu.std", 1)->SetItemValue("Quit");
            fresh.Add("menu.std", 2)->SetItemValue("Loads");  // was "Load"
            old.Add("other.std", 7)->SetItemValue("Options");
            old.Items(0)->SetItemTranslation("Možnosti");
            old.Add("menu.std", 2)->SetItemValue("Load");
            old.Items(1)->SetItemTranslation("Nahrát");
            SaveItemsToXML(fresh, quiet, StdPath("fresh.xml"));
            SaveItemsToXML(old, quiet, StdPath("old.xml"));
        }
        FDialogs->answers = {Path("fresh.xml"), Path("old.xml"), Path("out.xml"), Path("hints.po")};
        FDialogs->askAnswers = {1};  // suggestions, please
        FWindow->btnTranslate->click();  // hidden, but it works when pressed

        QCOMPARE(FDialogs->errors, QStringList());
        QCOMPARE(FDialogs->calls.size(), std::size_t(4));
        QCOMPARE(FDialogs->calls[0].kind + ":" + FDialogs->calls[0].argument, QStringLiteral("open:export.xml"));
        // The second open dialog starts with the first choice.
        QCOMPARE(FDialogs->calls[1].kind + ":" + FDialogs->calls[1].argument, "open:" + Path("fresh.xml"));
        QCOMPARE(FDialogs->calls[2].kind + ":" + FDialogs->calls[2].argument, QStringLiteral("save:translated.xml"));
        QCOMPARE(FDialogs->calls[3].kind, QStringLiteral("save"));
        QVERIFY2(FDialogs->calls[3].argument.endsWith("out-suggestions.po"), qPrintable(FDialogs->calls[3].argument));
        QCOMPARE(FDialogs->questions.size(), 1);

        TMyItems merged;
        LoadItemsFromXML(merged, quiet, StdPath("out.xml"));
        QCOMPARE(merged.Count(), std::size_t(3));
        QCOMPARE(merged.Items(0)->ItemTranslation(), std::string("Možnosti"));
        QCOMPARE(merged.Items(1)->ItemTranslation(), std::string());
        QCOMPARE(merged.Items(2)->ItemTranslation(), std::string());
        const std::string hints = ReadFile(StdPath("hints.po"));
        QVERIFY2(hints.find("#, fuzzy") != std::string::npos && hints.find("msgstr \"Nahrát\"") != std::string::npos,
                 hints.c_str());
        // The same report as the command line's.
        const QString freshFile = QDir::toNativeSeparators(Path("fresh.xml"));
        const QString oldFile = QDir::toNativeSeparators(Path("old.xml"));
        const QString changed = "items of " + freshFile + " left untranslated whose text changed since " + oldFile +
                                " translated it: 1, at " + freshFile + ":19 menu.std:2 \"Loads\" was \"Load\"";
        const QString gone = "1 translation of " + oldFile + " found no item with the same text, first at " + oldFile +
                             ":13 menu.std:2";
        QCOMPARE(LogLines(*FWindow),
                 (QStringList{"1 of 3 items got a translation", "warning: " + changed,
                              "Items left untranslated whose text changed since " + oldFile + " translated it:",
                              "  " + freshFile + ":19 menu.std:2 \"Loads\" was \"Load\"", "warning: " + gone,
                              "1 suggestion for the 2 items left untranslated written to '" +
                                  QDir::toNativeSeparators(Path("hints.po")) + "', each marked fuzzy for review",
                              "The new export with the translations was written to '" +
                                  QDir::toNativeSeparators(Path("out.xml")) + "'"}));
        QCOMPARE(FDialogs->information,
                 QStringList{"The command finished with warnings (they are in the log too):\n\n" + changed + "\n\n" + gone});
        CheckIdle();
    }

    // The window imports as the command line does without --use-fuzzy: a
    // translation marked needs-review stays out of the game, and the log
    // says so.
    void importLeavesOutWhatNeedsReview()
    {
        MakeRoot();
        FDialogs->answers = {Path("root")};
        QTest::mouseClick(FWindow->btnDAT, Qt::LeftButton);
        TMyItems items;
        TNullReporter quiet;
        LoadItemsFromXML(items, quiet, StdPath("work/export.xml"));
        items.GetByID("menu.std", 0)->SetItemTranslation("Nouvelle partie");
        items.GetByID("text\\dialog.std", 1)->SetItemTranslation("Ça roule ?");
        items.GetByID("text\\dialog.std", 1)->SetItemState("needs-review");
        SaveItemsToXML(items, quiet, StdPath("work/export.xml"));

        FDialogs->answers = {Path("root")};
        QTest::mouseClick(FWindow->btnXML, Qt::LeftButton);

        QCOMPARE(FDialogs->errors, QStringList());
        const QStringList log = LogLines(*FWindow);
        QVERIFY2(log.filter("warning: translations marked needs-review, left out of the game").size() == 1,
                 qPrintable(log.join('\n')));
        QCOMPARE(log.mid(log.size() - 4),
                 (QStringList{"", kLogRule, "Data files were updated.",
                              "1 translation(s) marked needs-review were not written: the window imports only final "
                              "translations (as glossmith-cli import does without --use-fuzzy)"}));
        QCOMPARE(DataFileTexts(StdPath("root/text/dialog.std"), "text\\dialog.std"),
                 (std::vector<std::string>{"Hello, new kid.", "Ça va?"}));
        QCOMPARE(DataFileTexts(StdPath("root/menu.std"), "menu.std"),
                 (std::vector<std::string>{"Nouvelle partie", "Options"}));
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
};

QTEST_MAIN(TestFrmMain)
#include "test_frmMain.moc"
