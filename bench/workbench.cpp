// SPDX-License-Identifier: MIT
// glossmith-bench-workbench FILE: the translation workbench on an exchange
// file as a translator uses it, each figure beside its target:
//   open       from the start of the open to the first rows painted, and to
//              every row in (the filter job on its second thread);
//   memory     the process's resident memory once open, against twice the
//              file's size;
//   search     each keystroke of a word typed into the search box, to its
//              first rows shown (or to "none found"), and to the whole search;
//   scroll     the longest step of paging through the table and of jumping
//              to its end and back;
//   edit       the longest keystroke typed into a translation, and a jump to
//              the next item needing work;
//   save       the save after one edit, against the convert that writes the
//              same exchange file (from a TSV of it, made first).
// Meant for Xvfb (or QT_QPA_PLATFORM=offscreen). Works on a copy of FILE in
// a temporary folder; FILE is not changed.
#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSettings>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "batch/convert.h"
#include "support/memory.h"
#include "support/report.h"
#include "ui/dialogs.h"
#include "ui/ufrmWorkbench.h"

namespace {

using Clock = std::chrono::steady_clock;
double Since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

class TQuiet : public glossmith::TDialogs {
public:
    std::optional<QString> PickFolder(QWidget*, const QString&, const QString&) override { return std::nullopt; }
    std::optional<QString> OpenFile(QWidget*, glossmith::TFileRequest&) override { return std::nullopt; }
    std::optional<QString> SaveFile(QWidget*, glossmith::TFileRequest&) override { return std::nullopt; }
    void ShowError(QWidget*, const QString& text) override { Say(text); }
    void ShowWarning(QWidget*, const QString& text) override { Say(text); }
    void ShowInformation(QWidget*, const QString& text) override { Say(text); }
    int Ask(QWidget*, const QString& text, const QStringList&, int escape) override
    {
        Say(text);
        return escape;
    }
    bool AskStop(QWidget*, const QString&) override { return false; }
    bool failed = false;

private:
    void Say(const QString& text)
    {
        std::fprintf(stderr, "glossmith-bench-workbench: %s\n", text.toUtf8().constData());
        failed = true;
    }
};

// Resident memory now, in bytes (Linux; 0 elsewhere).
double ResidentBytes()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stod(line.substr(6)) * 1024;
    return 0;
}

int failures = 0;
void Row(const char* what, double value, double target, const char* unit)
{
    const bool ok = value <= target;
    failures += ok ? 0 : 1;
    std::printf("%-44s %10.1f %-3s target %8.1f %-3s %s\n", what, value, unit, target, unit, ok ? "ok" : "OVER");
}

// Lets events through until done() or the time is up.
template <typename F>
void Until(F done, double seconds = 60)
{
    const auto start = Clock::now();
    while (!done() && Since(start) < seconds)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
}

}  // namespace

int main(int argc, char** argv)
{
    glossmith::TuneAllocator();
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: glossmith-bench-workbench FILE\n");
        return 2;
    }
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("bench.xml"));
    if (!QFile::copy(QString::fromLocal8Bit(argv[1]), file)) {
        std::fprintf(stderr, "glossmith-bench-workbench: cannot copy %s\n", argv[1]);
        return 1;
    }
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir.filePath(QStringLiteral("settings")));
    const double fileSize = static_cast<double>(QFileInfo(file).size());
    const double before = ResidentBytes();

    TQuiet dialogs;
    glossmith::TfrmWorkbench window(dialogs);
    window.resize(1280, 800);
    auto start = Clock::now();
    if (!window.OpenFile(file))
        return 1;
    window.show();
    Until([&] { return window.Model().rowCount() > 0; });
    window.grdItems->viewport()->repaint();
    const double ready = Since(start);
    window.WaitForRows();
    const double allRows = Since(start);
    std::printf("%s: %zu items, %.0f MB\n", argv[1], window.Model().ItemCount(), fileSize / 1e6);
    Row("open: ready to scroll (first rows painted)", ready, 3, "s");
    std::printf("%-44s %10.1f s\n", "open: every row in", allRows);
    Until([&] { return window.Model().SuggestionsReady(); }, 120);
    std::printf("%-44s %10.1f s\n", "open: suggestions ready (in the background)", Since(start));
    const double resident = ResidentBytes();
    Row("memory: resident once open", resident / 1e6, 2 * fileSize / 1e6, "MB");
    std::printf("%-44s %10.1f MB\n", "memory: of which the program before opening", before / 1e6);

    // Typed a key at a time, as a translator types.
    double longestFirst = 0, longestWhole = 0;
    // Letters beyond ASCII take the slower folding of every text.
    for (const QString& word : {QStringLiteral("wizard"), QStringLiteral("Kyle ca"), QStringLiteral("zzzq"),
                                QStringLiteral("größe"), QStringLiteral("ŁÓDŹ")}) {
        window.edtSearch->clear();
        window.WaitForRows();
        for (qsizetype k = 0; k < word.size(); ++k) {
            start = Clock::now();
            QKeyEvent key(QEvent::KeyPress, 0, Qt::NoModifier, QString(word[k]));  // any letter, as typed
            QApplication::sendEvent(window.edtSearch, &key);
            bool answered = false;
            const auto first = QObject::connect(&window.Model(), &QAbstractItemModel::rowsInserted, [&] { answered = true; });
            const auto none = QObject::connect(&window.Model(), &glossmith::TWorkbenchModel::Filtered, [&] { answered = true; });
            Until([&] { return answered; });
            QObject::disconnect(first);
            QObject::disconnect(none);
            window.grdItems->viewport()->repaint();
            const double took = Since(start) * 1000;
            if (std::getenv("GLOSSMITH_BENCH_VERBOSE") != nullptr)
                std::printf("  '%s' after '%s': %.1f ms\n", QString(word[k]).toUtf8().constData(),
                            word.left(k).toUtf8().constData(), took);
            longestFirst = std::max(longestFirst, took);
            window.WaitForRows();
            longestWhole = std::max(longestWhole, Since(start) * 1000);
        }
    }
    Row("search: keystroke to its first answer, longest", longestFirst, 100, "ms");
    std::printf("%-44s %10.1f ms\n", "search: keystroke to the whole search, longest", longestWhole);
    window.edtSearch->clear();
    window.WaitForRows();

    // Paging through the table, and to its end and back.
    double longestStep = 0;
    QScrollBar* bar = window.grdItems->verticalScrollBar();
    for (int i = 0; i < 200; ++i) {
        start = Clock::now();
        if (i == 100)
            bar->setValue(bar->maximum());
        else if (i == 101)
            bar->setValue(0);
        else
            bar->setValue(bar->value() + bar->pageStep());
        window.grdItems->viewport()->repaint();
        QApplication::processEvents();
        longestStep = std::max(longestStep, Since(start) * 1000);
    }
    Row("scroll: longest step (a page, the end, back)", longestStep, 50, "ms");

    // Typing into a translation, and on to the next item needing work.
    window.GoToItem(QString::fromStdString(window.Model().Item(0).ItemFileName()), window.Model().Item(0).ItemIDNum());
    double longestKey = 0;
    for (const QChar c : QStringLiteral("Ein Zauberer sagt Hallo, und Kyle antwortet.")) {
        start = Clock::now();
        QTest::keyClicks(window.memTranslation, QString(c));
        window.memTranslation->repaint();
        QApplication::processEvents();
        longestKey = std::max(longestKey, Since(start) * 1000);
    }
    double longestJump = 0;
    for (int i = 0; i < 20; ++i) {
        start = Clock::now();
        window.NextNeedingWork();
        window.repaint();
        QApplication::processEvents();
        longestJump = std::max(longestJump, Since(start) * 1000);
    }
    Row("edit: longest keystroke in a translation", longestKey, 50, "ms");
    Row("edit: longest jump to the next needing work", longestJump, 50, "ms");

    // The save beside the convert writing the same exchange file.
    start = Clock::now();
    if (!window.Save())
        return 1;
    const double save = Since(start);
    glossmith::TConvertOptions toTsv;
    toTsv.from = glossmith::TFormat::Exchange;
    toTsv.to = glossmith::TFormat::Tsv;
    glossmith::TNullReporter quiet;
    const std::string tsv = dir.filePath(QStringLiteral("bench.tsv")).toStdString();
    glossmith::ConvertFile(file.toStdString(), tsv, toTsv, quiet);
    glossmith::TConvertOptions back;
    back.from = glossmith::TFormat::Tsv;
    back.to = glossmith::TFormat::Exchange;
    start = Clock::now();
    glossmith::ConvertFile(tsv, dir.filePath(QStringLiteral("converted.xml")).toStdString(), back, quiet);
    const double convert = Since(start);
    std::printf("%-44s %10.2f s\n", "save: convert TSV -> a new exchange file", convert);
    Row("save: the workbench's save", save, 1.5 * convert, "s");

    if (dialogs.failed)
        return 1;
    std::printf("%s\n", failures == 0 ? "every figure within its target" : "some figures over their targets");
    return failures == 0 ? 0 : 3;
}
