// SPDX-License-Identifier: MIT
// The Tools menu of the main window: convert, check and statistics, and
// what the window remembers of them.
#include <QAbstractButton>

#include "formats/registry.h"
#include "tests/ui/main_window_fixture.h"
#include "ui/ufrmWorkbench.h"

#include <QTextBlock>

using namespace glossmith;
using namespace glossmith::test;

class TestFrmMainTools : public QObject, protected TMainWindowFixture {
    Q_OBJECT

private slots:
    void init() { Init(); }
    void cleanup() { Cleanup(); }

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

    // Convert reads and writes the format the name typed says, whatever
    // type the dialog showed; the type chosen only for a name that says
    // none, and a spreadsheet's .txt by its content. A file is never
    // converted into itself, nor written without a format.
    void convertTakesTheFormatFromTheNameTyped_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("inputType");
        QTest::addColumn<QString>("output");  // as typed
        QTest::addColumn<QString>("outputType");
        QTest::addColumn<QString>("written");  // the file written; the error's words when none is
        QTest::addColumn<QString>("marker");   // what the written file holds, of its format
        const QString exchange = "Exchange files (*.xml)", po = "PO files (*.po)", csv = "CSV files (*.csv *.txt)",
                      all = "All files (*)";
        QTest::newRow("a PO under the exchange type") << "work/fr.po" << exchange << "work/back.xml" << exchange
                                                      << "work/back.xml" << "<Translation>Nouvelle partie</Translation>";
        QTest::newRow("PO typed, CSV chosen") << "work/export.xml" << exchange << "work/de.po" << csv << "work/de.po"
                                              << "msgstr \"Nouvelle partie\"";
        QTest::newRow("XLIFF typed in capitals") << "work/export.xml" << exchange << "work/DE.XLIFF" << po
                                                 << "work/DE.XLIFF" << "<xliff";
        QTest::newRow("no extension: the type chosen") << "work/export.xml" << exchange << "work/de" << csv
                                                       << "work/de.csv" << "location,source,target";
        QTest::newRow("a spreadsheet's Unicode Text") << "work/sheet.txt" << all << "work/back.xml" << exchange
                                                      << "work/back.xml" << "<Translation>Nouvelle partie</Translation>";
        QTest::newRow("into itself") << "work/fr.po" << po << "work/fr.po" << exchange << "converted into itself"
                                     << "";
        QTest::newRow("no format told") << "work/export.xml" << exchange << "work/de" << all
                                        << "cannot tell the file's format from its name" << "";
    }

    void convertTakesTheFormatFromTheNameTyped()
    {
        QFETCH(QString, input);
        QFETCH(QString, inputType);
        QFETCH(QString, output);
        QFETCH(QString, outputType);
        QFETCH(QString, written);
        QFETCH(QString, marker);
        MakeTranslatedExchangeFile();
        // A spreadsheet's "Unicode Text": tab-separated UTF-16 with a byte-order mark.
        TNullReporter quiet;
        TConvertOptions options;
        options.to = TFormat::Tsv;
        ConvertFile(StdPath("work/export.xml"), StdPath("work/sheet.tsv"), options, quiet);
        const QString sheet = QString::fromStdString(ReadFile(StdPath("work/sheet.tsv")));
        QByteArray utf16("\xFF\xFE", 2);
        utf16.append(reinterpret_cast<const char*>(sheet.utf16()), sheet.size() * 2);
        WriteFile(StdPath("work/sheet.txt"), utf16.toStdString());
        const std::string poBefore = ReadFile(StdPath("work/fr.po"));
        const QStringList before = QDir(Path("work")).entryList(QDir::Files);

        FDialogs->answers = {Path(input), Path(output)};
        FDialogs->filters = {inputType, outputType};
        // The status line as the conversion's lines reach the log.
        QStringList statuses;
        FWindow->onLog = [&](const std::string&) { statuses << FWindow->lblFileName->text(); };
        FWindow->actConvert->trigger();
        QTRY_VERIFY(FDialogs->calls.size() >= 2 && QApplication::overrideCursor() == nullptr);
        QCoreApplication::processEvents();
        FWindow->onLog = nullptr;

        if (marker.isEmpty()) {
            QCOMPARE(FDialogs->errors.size(), 1);
            QVERIFY2(FDialogs->errors[0].contains(written), qPrintable(FDialogs->errors[0]));
            QCOMPARE(LogLines(*FWindow).constLast(), "Convert failed: " + FDialogs->errors[0]);
            QCOMPARE(QDir(Path("work")).entryList(QDir::Files), before);
            QCOMPARE(ReadFile(StdPath("work/fr.po")), poBefore);
            return;
        }
        QCOMPARE(FDialogs->errors, QStringList());
        QVERIFY2(fs::exists(StdPath(written)), qPrintable(QDir(Path("work")).entryList().join(' ')));
        const QString content = QString::fromStdString(ReadFile(StdPath(written)));
        QVERIFY2(content.contains(marker), qPrintable(content.left(300)));
        if (written == output)
            QCOMPARE(QDir(Path("work")).entryList(QDir::Files).size(), before.size() + 1);
        // The status line said what was done: converting, not importing.
        const bool converting = std::any_of(statuses.begin(), statuses.end(),
                                            [](const QString& s) { return s.startsWith("Converting "); });
        QVERIFY2(converting, qPrintable(statuses.join(" | ")));
        QVERIFY(!statuses.join(' ').contains("Importing"));
    }

    // The real box asks about translations of changed texts with leaving
    // them out as its default: Enter takes no cell a spreadsheet changed.
    void enterLeavesChangedTextsOut()
    {
        MakeTranslatedExchangeFile();
        TNullReporter quiet;
        TMyItems items;
        LoadItemsFromXML(items, quiet, StdPath("work/export.xml"));
        items.GetByID("menu.std", 0)->SetItemValue("New game!");
        items.GetByID("menu.std", 0)->SetItemTranslation("");
        SaveItemsToXML(items, quiet, StdPath("work/export.xml"));

        // Every question to the platform's box, answered by Enter.
        struct TRealQuestions : TScriptedDialogs {
            QString defaultButton;
            int Ask(QWidget* parent, const QString& text, const QStringList& buttons, int escape) override
            {
                TScriptedDialogs::Ask(parent, text, buttons, escape);
                QTimer::singleShot(0, [this] {
                    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                    if (!box)
                        return;
                    if (box->defaultButton())
                        defaultButton = box->defaultButton()->text();
                    QTest::keyClick(box, Qt::Key_Return);
                });
                return TQtDialogs().Ask(parent, text, buttons, escape);
            }
        };
        FWindow.reset();
        auto dialogs = std::make_unique<TRealQuestions>();
        TRealQuestions* real = dialogs.get();
        FDialogs = real;
        FWindow = std::make_unique<TWatchedWindow>(std::move(dialogs));
        FWindow->show();
        QVERIFY(QTest::qWaitForWindowExposed(FWindow.get()));

        FDialogs->answers = {Path("work/fr.po"), Path("work/export.xml")};
        FWindow->actConvert->trigger();
        QTRY_VERIFY(FDialogs->calls.size() >= 2 && QApplication::overrideCursor() == nullptr);
        QCoreApplication::processEvents();
        QCOMPARE(FDialogs->questions.size(), 1);
        QCOMPARE(real->defaultButton, QStringLiteral("Leave them &out"));
        TMyItems result;
        LoadItemsFromXML(result, quiet, StdPath("work/export.xml"));
        QCOMPARE(result.GetByID("menu.std", 0)->ItemTranslation(), std::string());
        QCOMPARE(FDialogs->errors, QStringList());
    }

    // The dialogs' file types are the formats' table's: one per format, in
    // its order, each with every extension of its format, then all files;
    // each type stands for its format again.
    void fileTypesComeFromTheFormatsTable()
    {
        const QStringList filters = NameFilters(TFileTypes::Translation);
        const auto formats = Formats();
        QCOMPARE(filters.size(), qsizetype(formats.size()) + 1);
        QCOMPARE(filters.constLast(), QStringLiteral("All files (*)"));
        for (std::size_t i = 0; i < formats.size(); ++i) {
            const QString& filter = filters[qsizetype(i)];
            for (const QString& extension : QString::fromUtf8(formats[i].extensions).split(' ', Qt::SkipEmptyParts))
                QVERIFY2(filter.contains("*." + extension), qPrintable(filter));
            QCOMPARE(filter.contains("*.txt"), formats[i].sniff != nullptr);
            TFormat format;
            QVERIFY(FormatOfFilter(filter, format));
            QCOMPARE(int(format), int(formats[i].format));
            QCOMPARE(FilterOfFormat(formats[i].format), filter);
        }
        TFormat format;
        QVERIFY(!FormatOfFilter(filters.constLast(), format));
    }

    // The check asks for a glossary; its findings are in the window, and a
    // glossary the check cannot read ends it with the file and line named.
    void checkWithAGlossary()
    {
        TNullReporter quiet;
        TMyItems items;
        items.Add("menu.std", 0)->SetItemValue("Cartman wins");
        items.Items(0)->SetItemTranslation("Kartman gewinnt");
        SaveItemsToXML(items, quiet, StdPath("work/small.xml"));
        WriteFile(StdPath("work/glossary.csv"), "term,translation\nCartman,\n");
        WriteFile(StdPath("work/bad.csv"), "term\nCartman\n");

        FDialogs->answers = {Path("work/small.xml"), Path("work/bad.csv")};
        FDialogs->askAnswers = {1};
        FWindow->actCheck->trigger();
        QTRY_COMPARE(FDialogs->errors.size(), 1);
        QVERIFY2(FDialogs->errors[0].endsWith("bad.csv:1: the header row must name the columns term and translation"),
                 qPrintable(FDialogs->errors[0]));
        QVERIFY(FWindow->findChildren<TfrmCheck*>().isEmpty());

        FDialogs->answers = {Path("work/small.xml"), Path("work/glossary.csv")};
        FDialogs->askAnswers = {1};
        FWindow->actCheck->trigger();
        QTRY_VERIFY(!FWindow->findChildren<TfrmCheck*>().isEmpty());
        TfrmCheck* check = FWindow->findChildren<TfrmCheck*>().constFirst();
        QCOMPARE(FDialogs->questions.size(), 2);
        QVERIFY2(FDialogs->questions[1].contains("glossary"), qPrintable(FDialogs->questions[1]));
        QCOMPARE(FDialogs->calls.back().title, QStringLiteral("Check translations: choose the glossary"));
        const QStringList lines = check->ShownLines();
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines[0].endsWith("item menu.std:0: [glossary] the source has \"Cartman\", the translation not: the "
                                   "glossary keeps it as it is"),
                 qPrintable(lines[0]));
        check->btnClose->click();
        QTRY_VERIFY(FWindow->findChildren<TfrmCheck*>().isEmpty());
    }


    // A warning in the log that names an item's place leads to it: a
    // double-click on it opens the file in the workbench at that item.
    void aPlaceInTheLogOpensItsItem()
    {
        MakeTranslatedExchangeFile();
        // A fuzzy entry in the PO: its warning names fr.po's line and the item.
        std::string po = ReadFile(StdPath("work/fr.po"));
        const std::size_t at = po.find("msgctxt \"text\\\\dialog.std:1\"");
        QVERIFY(at != std::string::npos);
        po.insert(at, "#, fuzzy\n");
        const std::size_t msgstr = po.find("msgstr \"\"", at);
        po.replace(msgstr, 9, "msgstr \"Ça roule ?\"");
        WriteFile(StdPath("work/fr.po"), po);
        FDialogs->answers = {Path("work/fr.po"), Path("work/export.xml")};
        FDialogs->filters = {QString(), QString()};
        FWindow->actConvert->trigger();
        QTRY_VERIFY(FDialogs->calls.size() >= 2 && QApplication::overrideCursor() == nullptr);
        QCoreApplication::processEvents();

        QTextBlock block = FWindow->memLog->document()->firstBlock();
        while (block.isValid() && !block.text().contains(QStringLiteral("text\\dialog.std:1")))
            block = block.next();
        QVERIFY2(block.isValid(), qPrintable(FWindow->memLog->toPlainText()));
        QTextCursor cursor(block);
        cursor.setPosition(block.position() + int(block.text().indexOf(QStringLiteral("text\\dialog.std:1"))) + 2);
        const QPoint point = FWindow->memLog->cursorRect(cursor).center();
        QTest::mouseDClick(FWindow->memLog->viewport(), Qt::LeftButton, {}, point);
        QTRY_COMPARE(FWindow->findChildren<TfrmWorkbench*>().size(), qsizetype(1));
        TfrmWorkbench* workbench = FWindow->findChildren<TfrmWorkbench*>().constFirst();
        QVERIFY(workbench->CurrentItem() >= 0);
        QCOMPARE(workbench->Model().Item(static_cast<std::size_t>(workbench->CurrentItem())).ItemFileName(),
                 std::string("text\\dialog.std"));
        QCOMPARE(workbench->Model().Item(static_cast<std::size_t>(workbench->CurrentItem())).ItemIDNum(), 1);
        workbench->close();
    }

};

QTEST_MAIN(TestFrmMainTools)
#include "test_frmMain_tools.moc"
