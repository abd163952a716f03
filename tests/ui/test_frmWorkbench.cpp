// SPDX-License-Identifier: MIT
// The translation workbench: its rows under each filter and search, the edit
// flow with its keys and undo, replace with its preview, and the save that
// loses nothing (other items' bytes, a file changed meanwhile, a session
// killed before saving).
#include <QApplication>
#include <QAction>
#include <QClipboard>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTableWidget>
#include <QTreeWidget>
#include <QUndoStack>

#include <memory>

#include "data/exchange.h"
#include "support/report.h"
#include "ui/dialogs.h"
#include "ui/ufrmCheck.h"
#include "ui/ufrmMain.h"
#include "ui/ufrmStats.h"
#include "ui/ufrmWorkbench.h"

using namespace glossmith;

namespace {

class TAnswers : public TDialogs {
public:
    QStringList errors, warnings, information, questions;
    std::vector<QStringList> offered;  // the answers of each question
    std::deque<int> askAnswers;        // the escape answer when none is left

    std::optional<QString> PickFolder(QWidget*, const QString&, const QString&) override { return std::nullopt; }
    std::optional<QString> openAnswer;  // what the open dialog answers
    std::optional<QString> OpenFile(QWidget*, TFileRequest&) override { return openAnswer; }
    std::optional<QString> SaveFile(QWidget*, TFileRequest&) override { return std::nullopt; }
    void ShowError(QWidget*, const QString& text) override { errors << text; }
    void ShowWarning(QWidget*, const QString& text) override { warnings << text; }
    void ShowInformation(QWidget*, const QString& text) override { information << text; }
    int Ask(QWidget*, const QString& text, const QStringList& answers, int escape) override
    {
        questions << text;
        offered.push_back(answers);
        if (askAnswers.empty())
            return escape;
        const int answer = askAnswers.front();
        askAnswers.pop_front();
        return answer;
    }
    bool AskStop(QWidget*, const QString&) override { return false; }
};

struct TRow {
    const char* file;
    int id;
    const char* value;
    const char* translation;
    const char* state = "";
};
// Items 0 … 7: translated, untranslated, a placeholder lost, a CR LF text,
// a text twice, a text like another (reviewed), one needing review.
const TRow kRows[] = {
    {"text\\menu.std", 0, "New Game", "Neues Spiel", ""},
    {"text\\menu.std", 1, "Quit", "", ""},
    {"text\\menu.std", 2, "%d coins", "Münzen", ""},
    {"text\\dialog.std", 0, "Hello\r\nkid", "", ""},
    {"text\\dialog.std", 1, "Quit", "", ""},
    {"text\\dialog.std", 2, "Quit game", "Spiel beenden", "reviewed"},
    {"quests\\q1.std", 0, "Quit game now", "", ""},
    {"quests\\q1.std", 1, "Talk to Butters", "Sprich mit Butters", "needs-review"},
};

void WriteItems(const QString& path, const std::vector<std::pair<int, const char*>>& changes = {})
{
    TMyItems items;
    for (const TRow& row : kRows) {
        TMyItem* item = items.Add(row.file, row.id);
        item->SetItemValue(row.value);
        item->SetItemTranslation(row.translation);
        item->SetItemState(row.state);
    }
    for (const auto& [index, translation] : changes)
        items.Items(static_cast<std::size_t>(index))->SetItemTranslation(translation);
    TNullReporter quiet;
    SaveItemsToXML(items, quiet, path.toStdString());
}

QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

std::string Translation(TfrmWorkbench& w, int item) { return w.Model().Item(static_cast<std::size_t>(item)).ItemTranslation(); }

QList<int> ShownItems(TfrmWorkbench& w)
{
    w.WaitForRows();
    QList<int> items;
    for (int row = 0; row < w.Model().rowCount(); ++row)
        items << static_cast<int>(w.Model().ItemAt(row));
    return items;
}

// The child of recoveryAfterAKill: opens the file, types a translation and
// waits to be killed.
int EditAndWait(const QString& file, const QString& settings)
{
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settings);
    TAnswers dialogs;
    TfrmWorkbench window(dialogs);
    if (!window.OpenFile(file))
        return 1;
    window.show();
    window.GoToItem(QStringLiteral("text\\menu.std"), 1);
    QTest::keyClicks(window.memTranslation, QStringLiteral("Beenden"));
    return QApplication::exec();
}

}  // namespace

class TestFrmWorkbench : public QObject {
    Q_OBJECT

    QTemporaryDir FDir;
    QString FFile;
    TAnswers* FDialogs = nullptr;
    std::unique_ptr<TAnswers> FOwnedDialogs;
    std::unique_ptr<TfrmWorkbench> FWindow;

    void Open()
    {
        FOwnedDialogs = std::make_unique<TAnswers>();
        FDialogs = FOwnedDialogs.get();
        FWindow = std::make_unique<TfrmWorkbench>(*FDialogs);
        QVERIFY(FWindow->OpenFile(FFile));
        FWindow->show();
        QVERIFY(QTest::qWaitForWindowExposed(FWindow.get()));
        FWindow->WaitForRows();
    }
    void Select(int item)
    {
        QVERIFY(FWindow->GoToItem(QString::fromLatin1(kRows[item].file), kRows[item].id));
        QCOMPARE(FWindow->CurrentItem(), item);
    }
    void Key(QWidget* to, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        FWindow->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(FWindow.get()));
        QTest::keyClick(to, key, modifiers);
    }

private slots:
    void init()
    {
        QVERIFY(FDir.isValid());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, FDir.filePath(QStringLiteral("settings")));
        QDir(TfrmWorkbench::RecoveryFolder()).removeRecursively();
        FFile = FDir.filePath(QStringLiteral("de.xml"));
        WriteItems(FFile);
    }
    void cleanup()
    {
        FWindow.reset();  // without closing: nothing is asked
        FOwnedDialogs.reset();
    }

    void titleAndTree()
    {
        Open();
        QCOMPARE(FWindow->windowTitle(), QStringLiteral("de.xml[*] — Glossmith"));
        QTreeWidgetItem* all = FWindow->tvwFiles->topLevelItem(0);
        QCOMPARE(all->text(1), QStringLiteral("4 / 8"));
        QTreeWidgetItem* text = all->child(0);
        QCOMPARE(text->text(0), QStringLiteral("text"));
        QCOMPARE(text->text(1), QStringLiteral("3 / 6"));
        // Translating an item counts in its file and every folder above it.
        Select(1);
        QTest::keyClicks(FWindow->memTranslation, QStringLiteral("Beenden"));
        QTRY_COMPARE(text->text(1), QStringLiteral("4 / 6"));
        QCOMPARE(all->text(1), QStringLiteral("5 / 8"));
        QVERIFY(FWindow->isWindowModified());
    }

    void rowsShown_data()
    {
        QTest::addColumn<int>("filter");
        QTest::addColumn<QString>("search");
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("options");  // c: case, w: whole word, r: regular expression
        QTest::addColumn<QString>("node");     // a data file or folder chosen in the tree
        QTest::addColumn<QList<int>>("items");
        QTest::newRow("all") << 0 << "" << 0 << "" << "" << QList<int>{0, 1, 2, 3, 4, 5, 6, 7};
        QTest::newRow("untranslated") << 1 << "" << 0 << "" << "" << QList<int>{1, 3, 4, 6};
        QTest::newRow("needs review") << 2 << "" << 0 << "" << "" << QList<int>{7};
        QTest::newRow("with findings") << 3 << "" << 0 << "" << "" << QList<int>{2};
        QTest::newRow("any case") << 0 << "quit" << 0 << "" << "" << QList<int>{1, 4, 5, 6};
        QTest::newRow("case") << 0 << "quit" << 0 << "c" << "" << QList<int>{};
        QTest::newRow("whole word") << 0 << "gam" << 0 << "w" << "" << QList<int>{};
        QTest::newRow("word") << 0 << "game" << 0 << "w" << "" << QList<int>{0, 5, 6};
        QTest::newRow("regex") << 0 << "^quit$" << 0 << "r" << "" << QList<int>{1, 4};
        QTest::newRow("translation only") << 0 << "SPIEL" << 2 << "" << "" << QList<int>{0, 5};
        QTest::newRow("text only") << 0 << "Butters" << 1 << "" << "" << QList<int>{7};
        QTest::newRow("folded umlaut") << 0 << "MÜNZEN" << 0 << "" << "" << QList<int>{2};
        QTest::newRow("a data file") << 0 << "" << 0 << "" << "dialog.std" << QList<int>{3, 4, 5};
        QTest::newRow("a folder, untranslated") << 1 << "" << 0 << "" << "text" << QList<int>{1, 3, 4};
    }
    void rowsShown()
    {
        QFETCH(int, filter);
        QFETCH(QString, search);
        QFETCH(int, column);
        QFETCH(QString, options);
        QFETCH(QString, node);
        QFETCH(QList<int>, items);
        Open();
        FWindow->cbxFilter->setCurrentIndex(filter);
        FWindow->cbxColumn->setCurrentIndex(column);
        FWindow->chkCase->setChecked(options.contains(QLatin1Char('c')));
        FWindow->chkWord->setChecked(options.contains(QLatin1Char('w')));
        FWindow->chkRegex->setChecked(options.contains(QLatin1Char('r')));
        FWindow->edtSearch->setText(search);
        if (!node.isEmpty()) {
            const auto found = FWindow->tvwFiles->findItems(node, Qt::MatchExactly | Qt::MatchRecursive);
            QCOMPARE(found.size(), 1);
            found.front()->setSelected(true);
        }
        QTRY_VERIFY(!FWindow->Model().Filtering());
        QCOMPARE(ShownItems(*FWindow), items);
    }

    void badRegularExpressionIsSaidAndChangesNothing()
    {
        Open();
        FWindow->chkRegex->setChecked(true);
        FWindow->edtSearch->setText(QStringLiteral("(quit"));
        QTRY_VERIFY(FWindow->lblStatus->text().startsWith(QStringLiteral("the regular expression is not valid")));
        QCOMPARE(ShownItems(*FWindow).size(), 8);
    }

    // The text's line breaks shown by kind; Enter in the translation puts
    // the text's own kind; the typing of one item is one step of undo.
    void editingWithMarksAndUndo()
    {
        Open();
        Select(3);
        QCOMPARE(FWindow->memText->toPlainText(), QStringLiteral("Hello␍␊\nkid"));
        QTest::keyClicks(FWindow->memTranslation, QStringLiteral("Hallo"));
        Key(FWindow->memTranslation, Qt::Key_Return);
        QTest::keyClicks(FWindow->memTranslation, QStringLiteral("Kind"));
        QCOMPARE(Translation(*FWindow, 3), std::string("Hallo\r\nKind"));
        QVERIFY(FWindow->Model().Edited(3));
        Key(FWindow->memTranslation, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(Translation(*FWindow, 3), std::string());
        QCOMPARE(FWindow->memTranslation->toPlainText(), QString());
        QVERIFY(!FWindow->Model().Modified());
        FWindow->UndoStack().redo();
        QCOMPARE(Translation(*FWindow, 3), std::string("Hallo\r\nKind"));
        QCOMPARE(FWindow->memTranslation->toPlainText(), QStringLiteral("Hallo␍␊\nKind"));
        // Findings as one types.
        Select(2);
        QVERIFY(FWindow->lblFindings->text().contains(QStringLiteral("[printf]")));
        FWindow->memTranslation->moveCursor(QTextCursor::Start);
        QTest::keyClicks(FWindow->memTranslation, QStringLiteral("%d "));
        QCOMPARE(Translation(*FWindow, 2), std::string("%d Münzen"));
        QVERIFY(!FWindow->lblFindings->text().contains(QStringLiteral("[printf]")));
        // The game's own texts never use "ü": its fonts may lack it.
        QVERIFY(FWindow->lblFindings->text().startsWith(QStringLiteral("[glyphs] characters no text of the game uses")));
        // Edited since opened: both items, also after the undo of one.
        FWindow->cbxFilter->setCurrentIndex(4);
        QTRY_COMPARE(ShownItems(*FWindow), (QList<int>{2, 3}));
    }

    void keys()
    {
        Open();
        Key(FWindow->grdItems, Qt::Key_F, Qt::ControlModifier);
        QCOMPARE(QApplication::focusWidget(), FWindow->edtSearch);
        QTest::keyClicks(FWindow->edtSearch, QStringLiteral("butters"));
        Key(FWindow->edtSearch, Qt::Key_Return);
        QTRY_COMPARE(FWindow->CurrentItem(), 7);
        QCOMPARE(QApplication::focusWidget(), FWindow->memTranslation);
        FWindow->edtSearch->clear();
        QTRY_COMPARE(ShownItems(*FWindow).size(), 8);

        Select(0);
        Key(FWindow->memTranslation, Qt::Key_Return, Qt::ControlModifier);
        QCOMPARE(FWindow->CurrentItem(), 1);
        Key(FWindow->memTranslation, Qt::Key_Enter, Qt::ControlModifier | Qt::KeypadModifier);
        QCOMPARE(FWindow->CurrentItem(), 3);
        Key(FWindow->memTranslation, Qt::Key_Return, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(FWindow->CurrentItem(), 1);
        QCOMPARE(Translation(*FWindow, 1), std::string());  // moving types nothing

        Key(FWindow->memTranslation, Qt::Key_B, Qt::ControlModifier);
        QCOMPARE(Translation(*FWindow, 1), std::string("Quit"));
        // The same text elsewhere, taken for all in one step.
        QCOMPARE(FWindow->btnUseForAll->text(), QStringLiteral("Use for all 2"));
        FWindow->btnUseForAll->click();
        QCOMPARE(Translation(*FWindow, 4), std::string("Quit"));
        FWindow->UndoStack().undo();
        QCOMPARE(Translation(*FWindow, 4), std::string());
        QCOMPARE(Translation(*FWindow, 1), std::string("Quit"));

        // A translated text like this one, taken with Ctrl+1.
        Select(6);
        QTRY_VERIFY(FWindow->btnTakeSuggestion->isEnabled());
        QVERIFY(FWindow->lblSuggestion->text().contains(QStringLiteral("Spiel beenden")));
        Key(FWindow->memTranslation, Qt::Key_1, Qt::ControlModifier);
        QCOMPARE(Translation(*FWindow, 6), std::string("Spiel beenden"));

        Key(FWindow->memTranslation, Qt::Key_S, Qt::ControlModifier);
        QVERIFY(!FWindow->Model().Modified());
        QVERIFY(ReadAll(FFile).contains("<ID>0</ID>\r\n    <Value>Quit game now</Value>\r\n    <Translation>Spiel beenden</Translation>"));
    }

    // Marked as needing review and as done, as steps of undo, saved as the
    // exchange file's State; the next item needing work stops at it.
    void reviewStates()
    {
        Open();
        Select(0);
        const auto state = [this](int item) {
            return FWindow->Model().index(FWindow->Model().RowOf(item), TWorkbenchModel::colState).data().toString();
        };
        QCOMPARE(state(5), QStringLiteral("reviewed"));
        QCOMPARE(state(7), QStringLiteral("needs review"));
        Key(FWindow->memTranslation, Qt::Key_U, Qt::ControlModifier);
        QCOMPARE(FWindow->Model().Item(0).ItemState(), std::string("needs-review"));
        QCOMPARE(FWindow->memTranslation->toPlainText(), QStringLiteral("Neues Spiel"));  // the editor kept its line
        QCOMPARE(state(0), QStringLiteral("needs review"));
        QVERIFY(FWindow->Model().Modified());
        FWindow->UndoStack().undo();
        QCOMPARE(FWindow->Model().Item(0).ItemState(), std::string());
        QVERIFY(!FWindow->Model().Modified());
        FWindow->UndoStack().redo();

        Select(5);
        Key(FWindow->memTranslation, Qt::Key_Return, Qt::ControlModifier);
        QCOMPARE(FWindow->CurrentItem(), 6);
        Key(FWindow->memTranslation, Qt::Key_Return, Qt::ControlModifier);
        QCOMPARE(FWindow->CurrentItem(), 7);  // translated, but to be reviewed
        Key(FWindow->memTranslation, Qt::Key_D, Qt::ControlModifier);
        QCOMPARE(state(7), QStringLiteral("translated"));
        QVERIFY(FWindow->Save());
        const QByteArray saved = ReadAll(FFile);
        QVERIFY(saved.contains("<Translation>Neues Spiel</Translation>\r\n    <State>needs-review</State>"));
        QVERIFY(saved.contains("<Translation>Sprich mit Butters</Translation>\r\n    <State>translated</State>"));
    }

    void replaceShowsAPreviewFirstAndIsOneUndo()
    {
        Open();
        FWindow->edtSearch->setText(QStringLiteral("spiel"));
        FWindow->edtReplace->setText(QStringLiteral("Partie"));
        FDialogs->askAnswers = {0};  // Cancel
        FWindow->btnReplace->click();
        QCOMPARE(FDialogs->questions.size(), 1);
        QVERIFY2(FDialogs->questions[0].contains(QStringLiteral("2 matches in 2 translations of the 2 items shown")),
                 qPrintable(FDialogs->questions[0]));
        QVERIFY(FDialogs->questions[0].contains(QStringLiteral("text\\menu.std:0: \"Neues Spiel\" → \"Neues Partie\"")));
        QCOMPARE(FDialogs->offered[0].first(), QStringLiteral("Cancel"));  // the default changes nothing
        QVERIFY(!FWindow->Model().Modified());

        FDialogs->askAnswers = {1};
        FWindow->btnReplace->click();
        QCOMPARE(Translation(*FWindow, 0), std::string("Neues Partie"));
        QCOMPARE(Translation(*FWindow, 5), std::string("Partie beenden"));
        FWindow->UndoStack().undo();
        QCOMPARE(Translation(*FWindow, 0), std::string("Neues Spiel"));
        QCOMPARE(Translation(*FWindow, 5), std::string("Spiel beenden"));
        QVERIFY(!FWindow->Model().Modified());
    }

    // Only the lines of the item edited change, and the file is never left
    // half written or written by another program meanwhile.
    void saveChangesTheEditedItemOnly()
    {
        const QByteArray before = ReadAll(FFile);
        Open();
        Select(7);
        FWindow->memTranslation->selectAll();
        QTest::keyClicks(FWindow->memTranslation, QStringLiteral("Rede mit Butters"));
        QTRY_VERIFY(QFile::exists(FWindow->RecoveryPath()));
        QVERIFY(FWindow->Save());
        const QByteArray after = ReadAll(FFile);
        const QList<QByteArray> a = before.trimmed().split('\n'), b = after.trimmed().split('\n');
        QCOMPARE(a.size(), b.size());
        QStringList changed;
        for (int i = 0; i < a.size(); ++i)
            if (a[i] != b[i])
                changed << QString::fromUtf8(a[i].trimmed() + " → " + b[i].trimmed());
        QCOMPARE(changed, QStringList{QStringLiteral(
                              "<Translation>Sprich mit Butters</Translation> → <Translation>Rede mit Butters</Translation>")});
        QVERIFY(!FWindow->isWindowModified());
        QVERIFY(!QFile::exists(FWindow->RecoveryPath()));
    }

    void aFileChangedMeanwhileIsMergedNotOverwritten()
    {
        Open();
        Select(1);
        QTest::keyClicks(FWindow->memTranslation, QStringLiteral("Beenden"));
        Select(7);
        FWindow->memTranslation->selectAll();
        QTest::keyClicks(FWindow->memTranslation, QStringLiteral("Rede mit Butters"));
        // Another translator's tool: item 0 changed, item 7 too.
        QTest::qWait(20);
        WriteItems(FFile, {{0, "Neues Spielchen"}, {7, "Quatsch mit Butters"}});
        const QByteArray theirs = ReadAll(FFile);

        FDialogs->askAnswers = {1};  // Cancel
        QVERIFY(!FWindow->Save());
        QVERIFY(FDialogs->questions.last().contains(QStringLiteral("was changed by another program")));
        QCOMPARE(ReadAll(FFile), theirs);
        QVERIFY(FWindow->Model().Modified());

        FDialogs->askAnswers = {0};  // Reload and merge
        QVERIFY(!FWindow->Save());
        QCOMPARE(ReadAll(FFile), theirs);
        QCOMPARE(Translation(*FWindow, 0), std::string("Neues Spielchen"));
        QCOMPARE(Translation(*FWindow, 1), std::string("Beenden"));
        QCOMPARE(Translation(*FWindow, 7), std::string("Rede mit Butters"));
        QCOMPARE(FDialogs->warnings.size(), 1);
        QVERIFY2(FDialogs->warnings[0].contains(
                     QStringLiteral("quests\\q1.std:1: yours \"Rede mit Butters\", the file's \"Quatsch mit Butters\"")),
                 qPrintable(FDialogs->warnings[0]));
        QVERIFY(FWindow->Save());
        const QByteArray saved = ReadAll(FFile);
        QVERIFY(saved.contains("Neues Spielchen") && saved.contains("Beenden") && saved.contains("Rede mit Butters"));
    }

    void closingWithUnsavedEditsAsks()
    {
        Open();
        Select(1);
        QTest::keyClicks(FWindow->memTranslation, QStringLiteral("Beenden"));
        FDialogs->askAnswers = {2};  // Cancel
        QVERIFY(!FWindow->close());
        QCOMPARE(FDialogs->offered.back(), (QStringList{"Save", "Discard", "Cancel"}));
        QVERIFY(FWindow->isVisible());
        FDialogs->askAnswers = {0};  // Save
        QVERIFY(FWindow->close());
        QVERIFY(ReadAll(FFile).contains("<Translation>Beenden</Translation>"));
    }

    // A session killed before it saved: its edits are offered back, Restore
    // first (the default button).
    void recoveryAfterAKill()
    {
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        child.start(QApplication::applicationFilePath(),
                    {QStringLiteral("--edit-and-wait"), FFile, FDir.filePath(QStringLiteral("settings"))});
        QVERIFY(child.waitForStarted());
        const QString recovery =
            TfrmWorkbench::RecoveryFolder() + QLatin1Char('/') +
            QString::fromStdString(RecoveryFileName(QFileInfo(FFile).absoluteFilePath().toStdString()));
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(recovery), 60000);
        child.kill();
        QVERIFY(child.waitForFinished());
        QVERIFY(!ReadAll(FFile).contains("Beenden"));

        FOwnedDialogs = std::make_unique<TAnswers>();
        FDialogs = FOwnedDialogs.get();
        FDialogs->askAnswers = {0};
        FWindow = std::make_unique<TfrmWorkbench>(*FDialogs);
        QVERIFY(FWindow->OpenFile(FFile));
        QCOMPARE(FDialogs->questions.size(), 1);
        QVERIFY(FDialogs->questions[0].contains(QStringLiteral("has unsaved edits of 1 item from a session that ended without saving them")));
        QCOMPARE(FDialogs->offered[0], (QStringList{"Restore", "Discard"}));
        QCOMPARE(Translation(*FWindow, 1), std::string("Beenden"));
        QVERIFY(FWindow->Model().Modified());

        // Discarded: gone for good.
        FDialogs->askAnswers = {1, 1};
        FWindow.reset();
        FWindow = std::make_unique<TfrmWorkbench>(*FDialogs);
        QVERIFY(FWindow->OpenFile(FFile));
        QVERIFY(!QFile::exists(recovery));
        QVERIFY(!FWindow->Model().Modified());
    }

    // The check's window: IDs sorted as numbers, rows copied whole, and a
    // double-click on a finding opens its item in the workbench.
    void checkWindowLeadsToTheEntry()
    {
        WriteItems(FFile, {{0, "Neues Spiel %s"}});
        auto owned = std::make_unique<TAnswers>();
        TAnswers& dialogs = *owned;
        dialogs.openAnswer = FFile;
        TfrmMain main(std::move(owned));
        main.show();
        main.findChild<QAction*>(QStringLiteral("actOpenForTranslation"))->trigger();
        QTRY_COMPARE(main.findChildren<TfrmWorkbench*>().size(), 1);
        QCOMPARE(main.findChild<QAction*>(QStringLiteral("actOpenForTranslation"))->shortcut(), QKeySequence(QKeySequence::Open));
        main.findChildren<TfrmWorkbench*>().front()->close();
        QTRY_VERIFY(main.findChildren<TfrmWorkbench*>().isEmpty());

        main.findChild<QAction*>(QStringLiteral("actCheck"))->trigger();
        QTRY_COMPARE(main.findChildren<TfrmCheck*>().size(), 1);
        TfrmCheck* check = main.findChildren<TfrmCheck*>().front();
        QVERIFY(QTest::qWaitForWindowExposed(check));
        QAbstractItemModel* model = check->grdFindings->model();
        QStringList items;
        for (int row = 0; row < model->rowCount(); ++row)
            items << model->index(row, 1).data().toString();
        QVERIFY2(items.contains(QStringLiteral("text\\menu.std:0")), qPrintable(items.join(',')));
        const int row = static_cast<int>(items.indexOf(QStringLiteral("text\\menu.std:0")));
        emit check->grdFindings->doubleClicked(model->index(row, 1));
        QTRY_COMPARE(main.findChildren<TfrmWorkbench*>().size(), 1);
        TfrmWorkbench* workbench = main.findChildren<TfrmWorkbench*>().front();
        QCOMPARE(workbench->CurrentItem(), 0);
        workbench->close();

        // Ctrl+C on the table takes the selected rows as the check wrote them.
        check->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(check));
        check->grdFindings->setFocus();
        check->grdFindings->selectRow(row);
        QTest::keyClick(check->grdFindings, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QApplication::clipboard()->text(), check->ShownLines()[row] + QLatin1Char('\n'));
        check->close();
    }

    void checkWindowSortsIDsAsNumbers()
    {
        QStringList findings;
        const QString path = QStringLiteral("de.xml");
        for (const int id : {10, 9, 100, 2})
            findings << QStringLiteral("de.xml:%1: item a.std:%2: [blank] a translation of blanks only").arg(id).arg(id);
        findings << QStringLiteral("de.xml:1: item A.std:5: [blank] a translation of blanks only");
        TAnswers dialogs;
        TfrmCheck check(dialogs, path, findings, QStringLiteral("de.xml: 5 problems"), QString(), nullptr);
        check.grdFindings->sortByColumn(1, Qt::AscendingOrder);
        QStringList items;
        for (int row = 0; row < check.grdFindings->model()->rowCount(); ++row)
            items << check.grdFindings->model()->index(row, 1).data().toString();
        QCOMPARE(items, (QStringList{"A.std:5", "a.std:2", "a.std:9", "a.std:10", "a.std:100"}));
        check.grdFindings->sortByColumn(2, Qt::DescendingOrder);
        QCOMPARE(check.grdFindings->model()->index(0, 2).data().toInt(), 100);
    }

    void statsWindowOpensADataFile()
    {
        TStats stats;
        stats.files.push_back({"text\\dialog.std", {}});
        stats.files.push_back({"quests\\q1.std", {}});
        TfrmStats window(FFile, stats, nullptr);
        QCOMPARE(window.grdFiles->item(0, TfrmStats::colFile)->text(), QStringLiteral("quests\\q1.std"));  // A to Z
        QString opened;
        connect(&window, &TfrmStats::OpenDataFile, this, [&](const QString&, const QString& name) { opened = name; });
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        emit window.grdFiles->cellDoubleClicked(1, 0);
        QCOMPARE(opened, QStringLiteral("text\\dialog.std"));
        Open();
        QVERIFY(FWindow->ShowDataFile(opened));
        QCOMPARE(ShownItems(*FWindow), (QList<int>{3, 4, 5}));
    }

    void aFileThatCannotBeReadIsSaid()
    {
        QFile bad(FFile);
        QVERIFY(bad.open(QIODevice::WriteOnly | QIODevice::Truncate));
        bad.write("<items><item><FileName>a.std</FileName>");
        bad.close();
        TAnswers dialogs;
        TfrmWorkbench window(dialogs);
        QVERIFY(!window.OpenFile(FFile));
        QCOMPARE(dialogs.errors.size(), 1);
        QVERIFY2(dialogs.errors[0].contains(QStringLiteral("de.xml")), qPrintable(dialogs.errors[0]));
    }
};

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc == 4 && QString::fromLocal8Bit(argv[1]) == QStringLiteral("--edit-and-wait"))
        return EditAndWait(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    TestFrmWorkbench test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_frmWorkbench.moc"
