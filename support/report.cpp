// SPDX-License-Identifier: MIT
#include "support/report.h"

#include <chrono>
#include <exception>
#include <future>
#include <thread>

#include "support/errors.h"

namespace glossmith {

void TReporter::SetMax(TProgress bar, long long max)
{
    if (max < 0)
        throw TError("Property value out of range: progress maximum " + std::to_string(max));
    DoSetMax(bar, max);
}

void THeldLog::Release()
{
    FHolding = false;
    for (const auto& [warning, line] : FLines)
        warning ? FTo.Warn(line) : FTo.Log(line);
    FLines.clear();
}

void THeldLog::Pass(bool warning, const std::string& line)
{
    // Drop() leaves FHolding set, so lines arriving after it are queued again until Release().
    if (FHolding)
        FLines.emplace_back(warning, line);
    else
        warning ? FTo.Warn(line) : FTo.Log(line);
}

void RunBlocking(TReporter& reporter, const std::function<void()>& step)
{
    if (!reporter.PaintsOnThisThread()) {
        step();
        return;
    }
    // The task stores an exception from the step in the future; escaping a bare thread it would
    // end the program.
    std::packaged_task<void()> task(step);
    std::future<void> done = task.get_future();
    std::thread thread(std::move(task));
    bool events = true;
    while (done.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready) {
        if (!events)
            continue;
        // Nothing may escape here: destroying the still joinable thread would call std::terminate.
        try {
            reporter.ProcessEvents();
        } catch (...) {
            // A reporter that throws from its events (a test's): the step
            // ends all the same; the events wait until it has.
            events = false;
        }
    }
    thread.join();
    // Rethrows the step's stored exception, if there is one.
    done.get();
}

}  // namespace glossmith
