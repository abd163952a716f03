// SPDX-License-Identifier: MIT
#include "ui/background.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <chrono>
#include <exception>
#include <future>
#include <thread>

namespace glossmith {

// Only the lines and warnings are emptied; status and both bars remain, so each report carries
// their latest values.
TThreadReporter::TReport TThreadReporter::Take()
{
    std::lock_guard lock(FLock);
    TReport taken = FReport;
    FReport.lines.clear();
    FReport.warnings.clear();
    return taken;
}

void TThreadReporter::DoLog(const std::string& line)
{
    std::lock_guard lock(FLock);
    FReport.lines.push_back(line);
}

void TThreadReporter::DoWarn(const std::string& line)
{
    std::lock_guard lock(FLock);
    FReport.warnings.push_back(line);
}

void TThreadReporter::DoSetStatus(const std::string& text)
{
    std::lock_guard lock(FLock);
    FReport.status = text;
}

void TThreadReporter::DoSetMax(TProgress bar, long long max)
{
    std::lock_guard lock(FLock);
    auto& b = bar == TProgress::Item ? FReport.item : FReport.file;
    b.max = max;
    b.position = std::min(b.position, max);
}

void TThreadReporter::DoSetPosition(TProgress bar, long long position)
{
    std::lock_guard lock(FLock);
    auto& b = bar == TProgress::Item ? FReport.item : FReport.file;
    // A bar's maximum starts at 0, so a position set before DoSetMax is clamped to 0. With a
    // maximum of 10, 12 becomes 10 and -3 becomes 0.
    b.position = std::min(std::max(position, 0LL), b.max);
}

void TThreadReporter::DoStep(TProgress bar)
{
    std::lock_guard lock(FLock);
    auto& b = bar == TProgress::Item ? FReport.item : FReport.file;
    if (b.position < b.max)
        ++b.position;
}

bool TThreadQuestion::Ask(const std::string& text)
{
    std::unique_lock lock(FLock);
    FText = text;
    FAsked = true;
    FAnswered = false;
    // The condition guards against spurious wake-ups; waiting releases the lock, which Answer()
    // needs.
    FChanged.wait(lock, [this] { return FAnswered; });
    FAsked = false;
    return FAnswer;
}

void TThreadQuestion::Answer(const std::function<bool(const std::string&)>& answer)
{
    std::string text;
    {
        std::lock_guard lock(FLock);
        if (!FAsked || FAnswered)
            return;
        // Copied so that the lock is free while the answer is being found.
        text = FText;
    }
    bool result = false;
    try {
        result = answer(text);
    } catch (...) {
        result = false;  // the work must not wait for ever
    }
    {
        std::lock_guard lock(FLock);
        FAnswer = result;
        FAnswered = true;
    }
    FChanged.notify_all();
}

void RunInBackground(const std::function<void()>& work, const std::function<void()>& tick, int interval)
{
    // The task catches whatever work throws, TStopped included, and done.get() rethrows it on the
    // calling thread.
    std::packaged_task<void()> task(work);
    std::future<void> done = task.get_future();
    std::thread thread(std::move(task));
    // The thread is always joined, whatever the events handled meanwhile do.
    struct TJoin {
        std::thread& thread;
        ~TJoin() { thread.join(); }
    } join{thread};
    while (done.wait_for(std::chrono::milliseconds(interval)) != std::future_status::ready) {
        tick();
        QCoreApplication::processEvents(QEventLoop::AllEvents, interval);
    }
    // Collects what was reported after the last tick, and comes before get(), which may throw.
    tick();
    done.get();
}

}  // namespace glossmith
