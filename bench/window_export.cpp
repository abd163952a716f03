// glossmith-bench-window ROOT: runs the window's export of ROOT (into
// export.xml in the working folder) as a user would, with the folder picker
// answered in code, and reports how often the window came up for air:
// a timer samples the progress bars, the status label and the log while the
// export runs. Meant for QT_QPA_PLATFORM=offscreen.
#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <memory>
#include <set>

#include "support/memory.h"
#include "ui/dialogs.h"
#include "ui/ufrmMain.h"

namespace {

class TAnswers : public glossmith::TDialogs {
public:
    explicit TAnswers(QString root) : FRoot(std::move(root)) {}
    std::optional<QString> PickFolder(QWidget*, const QString&, const QString&) override { return FRoot; }
    std::optional<QString> OpenFile(QWidget*, glossmith::TFileRequest&) override { return std::nullopt; }
    std::optional<QString> SaveFile(QWidget*, glossmith::TFileRequest&) override { return std::nullopt; }
    void ShowError(QWidget*, const QString& text) override { Fail(text); }
    void ShowWarning(QWidget*, const QString& text) override { Fail(text); }
    // The export of a fresh tree asks nothing: a question means the run
    // would not time what it should.
    int Ask(QWidget*, const QString& text, const QStringList&, int escape) override
    {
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
};

}  // namespace

int main(int argc, char** argv)
{
    glossmith::TuneAllocator();
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: glossmith-bench-window ROOT\n");
        return 2;
    }
    auto answers = std::make_unique<TAnswers>(QString::fromLocal8Bit(argv[1]));
    TAnswers* dialogs = answers.get();
    glossmith::TfrmMain frmMain(std::move(answers));
    frmMain.show();

    // Samples while the export runs; the timer fires whenever the window
    // processes its events.
    using Clock = std::chrono::steady_clock;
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
        frmMain.btnDATClick();
        sampler.stop();
        QApplication::quit();
    });
    QApplication::exec();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();

    double longest = 0;
    for (std::size_t i = 1; i < samples.size(); ++i)
        longest = std::max(longest, std::chrono::duration<double>(samples[i] - samples[i - 1]).count());
    std::printf("window export: %.3f s, %zu refreshes (%.1f per second), longest pause %.0f ms, "
                "%zu item bar values, %zu file bar values, %zu status texts, %d log lines\n",
                seconds, samples.size(), samples.size() / seconds, longest * 1000, itemValues.size(),
                fileValues.size(), statuses.size(), frmMain.memLog->blockCount());
    return dialogs->failed ? 1 : 0;
}
