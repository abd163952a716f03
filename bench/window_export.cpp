// SPDX-License-Identifier: MIT
// glossmith-bench-window [export|import|export-again] ROOT: runs a command of
// the window on ROOT as a user would, with the folder picker answered in code,
// and reports how often the window came up for air: a timer samples the
// progress bars, the status label and the log whenever the window processes
// its events, and the longest gap between two samples is given for each phase
// of the command (and for what comes before the first phase and after the
// last). The exchange file is export.xml in the working folder:
//   export        the first export (no export.xml yet);
//   export-again  an export over a translated export.xml, carrying its
//                 translations over (the question answered "Carry them over");
//   import        the import of export.xml.
// Meant for Xvfb (or QT_QPA_PLATFORM=offscreen).
#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "support/memory.h"
#include "ui/dialogs.h"
#include "ui/ufrmMain.h"

namespace {

using Clock = std::chrono::steady_clock;

class TAnswers : public glossmith::TDialogs {
public:
    TAnswers(QString root, bool carry) : FRoot(std::move(root)), FCarry(carry) {}
    std::optional<QString> PickFolder(QWidget*, const QString&, const QString&) override { return FRoot; }
    std::optional<QString> OpenFile(QWidget*, glossmith::TFileRequest&) override { return std::nullopt; }
    std::optional<QString> SaveFile(QWidget*, glossmith::TFileRequest&) override { return std::nullopt; }
    void ShowError(QWidget*, const QString& text) override { Fail(text); }
    void ShowWarning(QWidget*, const QString& text) override { Fail(text); }
    // Only the export over a translated file asks something (and is told to
    // carry the translations over); any other question means the run would
    // not time what it should.
    int Ask(QWidget*, const QString& text, const QStringList&, int escape) override
    {
        if (FCarry)
            return 0;
        Fail(text);
        return escape;
    }
    bool AskStop(QWidget*, const QString&) override { return false; }
    void ShowInformation(QWidget*, const QString& text) override
    {
        std::fprintf(stderr, "glossmith-bench-window: %s\n", text.toUtf8().constData());
    }
    bool failed = false;

private:
    void Fail(const QString& text)
    {
        std::fprintf(stderr, "glossmith-bench-window: %s\n", text.toUtf8().constData());
        failed = true;
    }
    QString FRoot;
    bool FCarry;
};

const char* PhaseName(glossmith::TPhase phase)
{
    switch (phase) {
    case glossmith::TPhase::ReadDataFiles:
        return "reading data files";
    case glossmith::TPhase::LoadExchange:
        return "reading the exchange file";
    case glossmith::TPhase::RebuildDataFiles:
        return "rebuilding data files";
    case glossmith::TPhase::WriteExchange:
        return "writing the exchange file";
    case glossmith::TPhase::ReplaceDataFiles:
        return "replacing data files";
    case glossmith::TPhase::Merge:
        return "merging";
    }
    return "?";
}

// The marks of a run: when each phase of the command begins and when the
// command's work has ended (the busy state off).
struct TMark {
    Clock::time_point at;
    std::string phase;
};

// The main window's reporter, noting the marks.
class TTimedReporter : public glossmith::TMainReporter {
public:
    TTimedReporter(const glossmith::TReportSurface& surface, std::vector<TMark>& marks)
        : TMainReporter(surface), FMarks(marks)
    {
    }

protected:
    void DoBeginPhase(glossmith::TPhase phase, const std::string& subject) override
    {
        FMarks.push_back({Clock::now(), PhaseName(phase)});
        TMainReporter::DoBeginPhase(phase, subject);
    }
    void DoSetBusy(bool busy) override
    {
        FMarks.push_back({Clock::now(), busy ? "before the first phase" : "after the work"});
        TMainReporter::DoSetBusy(busy);
    }

private:
    std::vector<TMark>& FMarks;
};

struct TMarks {
    std::vector<TMark> marks;
};

class TTimedWindow : public TMarks, public glossmith::TfrmMain {
public:
    explicit TTimedWindow(std::unique_ptr<glossmith::TDialogs> dialogs)
        : TfrmMain(std::move(dialogs), [this](const glossmith::TReportSurface& surface) {
              return std::make_unique<TTimedReporter>(surface, marks);
          })
    {
    }
    template <typename T>
    T* Find(const char* name) const
    {
        return findChild<T*>(QString::fromLatin1(name));
    }
    QProgressBar* const ProgressBar = Find<QProgressBar>("ProgressBar");
    QProgressBar* const ProgressBarTotal = Find<QProgressBar>("ProgressBarTotal");
    QLabel* const lblFileName = Find<QLabel>("lblFileName");
    QPlainTextEdit* const memLog = Find<QPlainTextEdit>("memLog");
};

}  // namespace

int main(int argc, char** argv)
{
    glossmith::TuneAllocator();
    QApplication app(argc, argv);
    std::string command = "export";
    if (argc == 3)
        command = argv[1];
    if ((argc != 2 && argc != 3) || (command != "export" && command != "import" && command != "export-again")) {
        std::fprintf(stderr, "usage: glossmith-bench-window [export|import|export-again] ROOT\n");
        return 2;
    }
    auto answers = std::make_unique<TAnswers>(QString::fromLocal8Bit(argv[argc - 1]), command == "export-again");
    TAnswers* dialogs = answers.get();
    TTimedWindow frmMain(std::move(answers));
    frmMain.show();

    // Samples while the command runs; the timer fires whenever the window
    // processes its events.
    std::vector<Clock::time_point> samples;
    std::set<int> itemValues, fileValues;
    std::set<QString> statuses;
    QTimer sampler;
    sampler.setInterval(10);
    QObject::connect(&sampler, &QTimer::timeout, [&] {
        samples.push_back(Clock::now());
        itemValues.insert(frmMain.ProgressBar->value());
        fileValues.insert(frmMain.ProgressBarTotal->value());
        statuses.insert(frmMain.lblFileName->text());
    });

    const auto start = Clock::now();
    QTimer::singleShot(0, [&] {
        sampler.start();
        samples.push_back(Clock::now());  // the click
        frmMain.marks.push_back({samples.back(), "before the first phase"});
        if (command == "import")
            frmMain.btnXMLClick();
        else
            frmMain.btnDATClick();
        samples.push_back(Clock::now());  // back in the message loop
        sampler.stop();
        QApplication::quit();
    });
    QApplication::exec();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();

    // Each gap counts for the phase that holds the most of it; the phases
    // are listed in the order they came.
    std::vector<std::string> order;
    std::map<std::string, double> longest;
    std::map<std::string, double> duration;
    const auto& marks = frmMain.marks;
    const auto endOf = [&](std::size_t m) { return m + 1 < marks.size() ? marks[m + 1].at : samples.back(); };
    for (std::size_t m = 0; m < marks.size(); ++m) {
        if (std::find(order.begin(), order.end(), marks[m].phase) == order.end())
            order.push_back(marks[m].phase);
        duration[marks[m].phase] += std::chrono::duration<double>(endOf(m) - marks[m].at).count();
    }
    const auto seconds_ = [](Clock::duration d) { return std::chrono::duration<double>(d).count(); };
    double overall = 0;
    std::vector<std::string> slow;  // every gap over 100 ms
    for (std::size_t i = 1; i < samples.size(); ++i) {
        const double gap = seconds_(samples[i] - samples[i - 1]);
        overall = std::max(overall, gap);
        std::string holder;
        double most = -1;
        for (std::size_t m = 0; m < marks.size(); ++m) {
            const double part = seconds_(std::min(samples[i], endOf(m)) - std::max(samples[i - 1], marks[m].at));
            if (part > most) {
                most = part;
                holder = marks[m].phase;
            }
        }
        longest[holder] = std::max(longest[holder], gap);
        if (gap > 0.1) {
            char line[200];
            std::snprintf(line, sizeof line, "  gap of %.0f ms from %.3f s, %s", gap * 1000,
                          seconds_(samples[i - 1] - start), holder.c_str());
            slow.push_back(line);
        }
    }
    std::printf("window %s: %.3f s, %zu refreshes (%.1f per second), longest pause %.0f ms, "
                "%zu item bar values, %zu file bar values, %zu status texts, %d log lines\n",
                command.c_str(), seconds, samples.size(), samples.size() / seconds, overall * 1000,
                itemValues.size(), fileValues.size(), statuses.size(), frmMain.memLog->blockCount());
    for (const std::string& phase : order)
        std::printf("  %-28s %8.3f s, longest pause %5.0f ms\n", (phase + ":").c_str(), duration[phase],
                    longest[phase] * 1000);
    for (const std::string& line : slow)
        std::printf("%s\n", line.c_str());
    return dialogs->failed ? 1 : 0;
}
