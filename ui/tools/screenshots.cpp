// SPDX-License-Identifier: MIT
// glossmith-screenshots ROOT OUTDIR: opens the main window, runs an export
// of ROOT as if the folder picker had chosen it, and saves pictures of the
// window halfway through the export (main-window.png), after it
// (main-window-done.png), of the About window (about-window.png), and of
// the whole screen while the About window is open (desktop.png), of the
// File and Tools menus open (menu-file.png, menu-tools.png), and of the
// check's and the statistics' windows on a small translated exchange file
// (check-window.png, stats-window.png).
// Used by scripts/screenshots.sh; export.xml goes to the working directory.
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QThread>
#include <QTimer>
#include <QWindow>
#include <map>
#include <cstdio>
#include <memory>

#include <QMenu>
#include <QMenuBar>
#include <QPixmap>

#include "data/exchange.h"
#include "data/items.h"
#include "ui/ufrmAbout.h"
#include "ui/ufrmCheck.h"
#include "ui/ufrmWorkbench.h"
#include "ui/ufrmMain.h"
#include "ui/ufrmStats.h"

using namespace glossmith;

namespace {

class TAnswerDialogs : public TDialogs {
public:
    explicit TAnswerDialogs(QString root) : FRoot(std::move(root)) {}
    bool failed = false;

    std::optional<QString> PickFolder(QWidget*, const QString&, const QString&) override { return FRoot; }
    QString openAnswer;  // what the open dialog answers, when set
    std::optional<QString> OpenFile(QWidget*, TFileRequest&) override
    {
        if (openAnswer.isEmpty())
            return std::nullopt;
        return openAnswer;
    }
    std::optional<QString> SaveFile(QWidget*, TFileRequest&) override { return std::nullopt; }
    void ShowWarning(QWidget*, const QString& text) override
    {
        std::fprintf(stderr, "glossmith-screenshots: %s\n", qPrintable(text));
    }
    int Ask(QWidget*, const QString&, const QStringList&, int escape) override { return escape; }
    void ShowError(QWidget*, const QString& text) override
    {
        std::fprintf(stderr, "glossmith-screenshots: the export failed: %s\n", qPrintable(text));
        failed = true;
    }
    bool AskStop(QWidget*, const QString&) override { return false; }
    void ShowInformation(QWidget*, const QString& text) override
    {
        std::fprintf(stderr, "glossmith-screenshots: %s\n", qPrintable(text));
    }

private:
    QString FRoot;
};

bool Save(QWidget* widget, const QString& path)
{
    if (!widget->grab().save(path, "PNG")) {
        std::fprintf(stderr, "glossmith-screenshots: cannot write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s\n", qPrintable(path));
    return true;
}

// A small exchange file as a translator has it halfway: some translations,
// some with faults the check finds.
QString WriteSampleExchangeFile(const QDir& folder)
{
    struct TRow {
        const char* file;
        const char* value;
        const char* translation;
    };
    const TRow rows[] = {
        {"text\\menu.std", "New Game", "Nouvelle partie"},
        {"text\\menu.std", "Options", "Options"},
        {"text\\menu.std", "%d coins", "pièces"},
        {"text\\menu.std", "Quit", ""},
        {"text\\dialog.std", "Hello, new kid.\n", "Salut, le nouveau."},
        {"text\\dialog.std", "You have {0} friends", "Tu as {1} amis"},
        {"text\\dialog.std", "Cartman", "Cartman"},
        {"text\\dialog.std", "Cartman", "Eric"},
        {"quests\\quest01.std", "Find the <b>chinpokomon</b>", "Trouve le <b>chinpokomon"},
        {"quests\\quest01.std", "Talk to Butters", ""},
        {"quests\\quest01.std", "Done", "Fini ő"},
    };
    TMyItems items;
    std::map<std::string, int> ids;
    for (const TRow& row : rows) {
        TMyItem* item = items.Add(row.file, ids[row.file]++);
        item->SetItemValue(row.value);
        item->SetItemTranslation(row.translation);
    }
    const QString path = folder.absoluteFilePath(QStringLiteral("team-fr.xml"));
    TNullReporter quiet;
    SaveItemsToXML(items, quiet, path.toStdString());
    return path;
}

// The main window with a menu open, frame and menu included.
bool SaveWithMenu(TfrmMain& frmMain, QMenu* menu, const QString& path)
{
    const QRect title = frmMain.findChild<QMenuBar*>(QStringLiteral("mnuMain"))->actionGeometry(menu->menuAction());
    menu->popup(frmMain.findChild<QMenuBar*>(QStringLiteral("mnuMain"))->mapToGlobal(title.bottomLeft()));
    QApplication::processEvents();
    QThread::msleep(200);
    QApplication::processEvents();
    const QRect area = frmMain.frameGeometry().united(menu->geometry());
    const QPixmap shot = frmMain.screen()->grabWindow(0, area.x(), area.y(), area.width(), area.height());
    menu->close();
    if (shot.isNull() || !shot.save(path, "PNG")) {
        std::fprintf(stderr, "glossmith-screenshots: cannot write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s\n", qPrintable(path));
    return true;
}

}  // namespace

// The translation workbench on an exchange file, an item with findings in
// its edit pane.
bool SaveWorkbench(TDialogs& dialogs, const QString& file, const QString& path)
{
    TfrmWorkbench workbench(dialogs);
    if (!workbench.OpenFile(file))
        return false;
    workbench.resize(1280, 800);
    workbench.show();
    workbench.WaitForRows();
    // The first translated item with a finding.
    for (int row = 0; row < workbench.Model().rowCount(); ++row) {
        const std::uint32_t item = workbench.Model().ItemAt(row);
        if (workbench.Model().FindingCount(item) > 0) {
            workbench.GoToItem(QString::fromStdString(workbench.Model().Item(item).ItemFileName()),
                               workbench.Model().Item(item).ItemIDNum());
            break;
        }
    }
    for (int i = 0; i < 10 && !workbench.Model().SuggestionsReady(); ++i)
        QThread::msleep(100);
    QThread::msleep(300);
    QApplication::processEvents();
    return Save(&workbench, path);
}

// The menus, then the tools' windows on a small translated file, and the
// main window after them; false when a picture could not be taken.
bool SaveToolWindows(TfrmMain& frmMain, TAnswerDialogs& dialogs, const QDir& out)
{
    bool ok = true;
    if (!SaveWithMenu(frmMain, frmMain.findChild<QMenu*>(QStringLiteral("mnuFile")), out.filePath(QStringLiteral("menu-file.png"))) ||
        !SaveWithMenu(frmMain, frmMain.findChild<QMenu*>(QStringLiteral("mnuTools")), out.filePath(QStringLiteral("menu-tools.png"))))
        ok = false;
    dialogs.openAnswer = WriteSampleExchangeFile(QDir::current());
    frmMain.actCheckClick();
    if (auto* check = frmMain.findChild<TfrmCheck*>()) {
        // Wide and tall enough that every finding of the sample shows whole.
        check->resize(1000, 460);
        QThread::msleep(100);
        QApplication::processEvents();
        if (!Save(check, out.filePath(QStringLiteral("check-window.png"))))
            ok = false;
        check->close();
    } else {
        ok = false;
    }
    frmMain.actStatsClick();
    if (auto* stats = frmMain.findChild<TfrmStats*>()) {
        QApplication::processEvents();
        if (!Save(stats, out.filePath(QStringLiteral("stats-window.png"))))
            ok = false;
        stats->close();
    } else {
        ok = false;
    }
    if (!SaveWorkbench(dialogs, dialogs.openAnswer, out.filePath(QStringLiteral("workbench.png"))))
        ok = false;
    QApplication::processEvents();
    if (!Save(&frmMain, out.filePath(QStringLiteral("main-window-tools.png"))))
        ok = false;
    return ok;
}

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc == 4 && QString::fromLocal8Bit(argv[1]) == QStringLiteral("--workbench")) {
        // glossmith-screenshots --workbench FILE OUT.png: that picture alone.
        TAnswerDialogs dialogs(QString{});
        return SaveWorkbench(dialogs, QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3])) ? 0 : 1;
    }
    if (argc != 3) {
        std::fprintf(stderr, "usage: glossmith-screenshots ROOT OUTDIR\n"
                             "       glossmith-screenshots --workbench FILE OUT.png\n");
        return 2;
    }
    const QString root = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
    const QDir out(QString::fromLocal8Bit(argv[2]));

    auto owned = std::make_unique<TAnswerDialogs>(root);
    TAnswerDialogs* dialogs = owned.get();
    TfrmMain frmMain(std::move(owned));
    frmMain.show();
    // Under Wine started cold, the first windows may get no native window
    // while Wine's desktop is still starting (CreateWindowEx fails and sets
    // no error). Qt then tries again at every window opened over the main
    // window, recursing until the stack overflows: the main thread ends and
    // the process is left waiting for ever. Said here and ended instead.
    if (frmMain.windowHandle() == nullptr || frmMain.windowHandle()->handle() == nullptr) {
        std::fprintf(stderr, "glossmith-screenshots: the main window got no native window (under Wine: its desktop "
                             "was not ready yet); run it again\n");
        return 3;
    }

    // Halfway through the files and well into one file's entries, while
    // the export lets events through.
    bool midRun = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        const QProgressBar* files = frmMain.findChild<QProgressBar*>(QStringLiteral("ProgressBarTotal"));
        const QProgressBar* entries = frmMain.findChild<QProgressBar*>(QStringLiteral("ProgressBar"));
        if (midRun || frmMain.findChild<QPushButton*>(QStringLiteral("btnDAT"))->isEnabled() || files->value() * 2 < files->maximum() ||
            entries->value() * 4 < entries->maximum() || entries->value() * 4 > entries->maximum() * 3)
            return;
        midRun = Save(&frmMain, out.filePath(QStringLiteral("main-window.png")));
    });

    int result = 0;
    QTimer::singleShot(300, [&] {
        watch.start(5);
        frmMain.findChild<QPushButton*>(QStringLiteral("btnDAT"))->click();
        watch.stop();
        if (dialogs->failed || !midRun) {
            if (!midRun)
                std::fprintf(stderr, "glossmith-screenshots: the export ended before a picture was taken; "
                                     "use a larger tree\n");
            result = 1;
            QApplication::quit();
            return;
        }
        if (!Save(&frmMain, out.filePath(QStringLiteral("main-window-done.png"))))
            result = 1;
        QTimer::singleShot(300, [&] {
            if (QWidget* about = QApplication::activeModalWidget()) {
                if (!Save(about, out.filePath(QStringLiteral("about-window.png"))))
                    result = 1;
                // The whole screen, window frames included where a window
                // manager draws them: where the windows sit.
                const QPixmap screen = about->screen()->grabWindow(0);
                if (screen.isNull() || !screen.save(out.filePath(QStringLiteral("desktop.png")), "PNG"))
                    std::fprintf(stderr, "glossmith-screenshots: no picture of the screen on this platform\n");
                else
                    std::printf("%s\n", qPrintable(out.filePath(QStringLiteral("desktop.png"))));
                about->close();
            } else {
                std::fprintf(stderr, "glossmith-screenshots: the About window did not open\n");
                result = 1;
            }
        });
        frmMain.findChild<QPushButton*>(QStringLiteral("btnAbout"))->click();

        if (!SaveToolWindows(frmMain, *dialogs, out))
            result = 1;
        QApplication::quit();
    });
    const int loop = QApplication::exec();
    return result != 0 ? result : loop;
}
