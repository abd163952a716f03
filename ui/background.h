// SPDX-License-Identifier: MIT
// Work that runs on a second thread while the window stays responsive: the
// check, the statistics and the conversion, which need nothing of the window
// while they run.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "support/report.h"

namespace glossmith {

// A reporter for work on another thread: it keeps what the work reports for
// the window to take, and stops the work when asked. Thread-safe.
class TThreadReporter : public TReporter {
public:
    struct TReport {
        std::vector<std::string> lines;     // log lines since the last Take()
        std::vector<std::string> warnings;  // warnings since the last Take()
        std::string status;
        struct TBar {
            long long max = 0, position = 0;
        } item, file;
    };
    TReport Take();
    // StopAsked() says so from now on: the work ends where it next lets
    // events through, its result saying so.
    void Stop() { FStop = true; }

protected:
    void DoLog(const std::string& line) override;
    void DoWarn(const std::string& line) override;
    void DoSetStatus(const std::string& text) override;
    void DoSetMax(TProgress bar, long long max) override;
    void DoSetPosition(TProgress bar, long long position) override;
    void DoStep(TProgress bar) override;
    bool DoStopAsked() const override { return FStop; }

private:
    std::mutex FLock;
    TReport FReport;
    std::atomic<bool> FStop{false};
};

// A question the work asks on its thread and the window answers on its own:
// Ask() waits until the window has answered it in Answer(), which the
// window calls as it lets events through. Thread-safe.
class TThreadQuestion {
public:
    // On the work's thread.
    bool Ask(const std::string& text);
    // On the window's thread: answers the question waiting, if any, by
    // answer (false if answer throws, and the work goes on).
    void Answer(const std::function<bool(const std::string&)>& answer);

private:
    std::mutex FLock;
    std::condition_variable FChanged;
    bool FAsked = false, FAnswered = false, FAnswer = false;
    std::string FText;
};

// Runs work on a second thread; meanwhile the calling thread lets pending
// events through and calls tick about every interval milliseconds. An error
// of the work is passed on once it has ended.
void RunInBackground(const std::function<void()>& work, const std::function<void()>& tick, int interval);

}  // namespace glossmith
