// SPDX-License-Identifier: MIT
// Reporting surface: the log, the status label, the two progress bars and the
// processing of pending events. The core reports through this interface only;
// the window, the command line and the tests implement it.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "support/guard.h"

namespace glossmith {

enum class TProgress { Item, File };

// The parts a command is made of, announced as each begins, so that a front
// end can show the whole command on one bar (each phase a share of it) and
// say what is being done. The subject names the file of the phase (the
// exchange file read or written), or is empty.
enum class TPhase {
    ReadDataFiles,     // the export reads every data file (file progress, entries on the item progress)
    LoadExchange,      // an exchange file is read (item progress)
    RebuildDataFiles,  // the import builds every data file's new version (file progress)
    WriteExchange,     // an exchange file is written (item progress)
    ReplaceDataFiles,  // the new versions are put in place (file progress); not to be stopped midway
    Merge,             // translations are matched (item progress)
};

class TReporter {
public:
    virtual ~TReporter() = default;

    // Appends one line to the log.
    void Log(const std::string& line) { DoLog(line); }
    // A warning: the command goes on, but the user must hear of it. Goes to
    // the log unless the front end shows warnings elsewhere.
    void Warn(const std::string& line) { DoWarn(line); }
    // Sets the status label; an empty text clears it.
    void SetStatus(const std::string& text) { DoSetStatus(text); }
    void ClearStatus() { DoSetStatus(std::string()); }

    // Progress bars. A maximum below 0 is refused with an error.
    void SetMax(TProgress bar, long long max);
    void SetPosition(TProgress bar, long long position) { DoSetPosition(bar, position); }
    void Step(TProgress bar) { DoStep(bar); }

    // Lets the user interface handle waiting input and painting.
    void ProcessEvents() { DoProcessEvents(); }
    // Whether a stop was asked for: by the user, by a closed pipe, or by a
    // caller that no longer wants what a reading on another thread reads.
    // Asked where events are let through, and never true while data files
    // are being replaced; the work then ends by returning, and says so.
    bool StopAsked() const { return DoStopAsked(); }
    // Whether ProcessEvents keeps a window painting on the command's own
    // thread, so that a step which cannot report must leave that thread free
    // (RunBlocking). A console or a worker thread needs no such care.
    bool PaintsOnThisThread() const { return DoPaintsOnThisThread(); }

    // Whether anybody sees the progress bars: a reader counts a file's items
    // first for the item bar only where somebody does.
    bool ShowsProgress() const { return DoShowsProgress(); }

    // Busy state: on disables the command buttons and shows the busy cursor.
    void SetBusy(bool busy) { DoSetBusy(busy); }

    // A phase of the running command begins; it lasts until the next one
    // or the end of the command.
    void BeginPhase(TPhase phase, const std::string& subject = std::string()) { DoBeginPhase(phase, subject); }

protected:
    virtual void DoLog(const std::string& line) = 0;
    virtual void DoWarn(const std::string& line) { DoLog(line); }
    virtual void DoSetStatus(const std::string& text) = 0;
    virtual void DoSetMax(TProgress bar, long long max) = 0;
    virtual void DoSetPosition(TProgress bar, long long position) = 0;
    virtual void DoStep(TProgress bar) = 0;
    virtual void DoProcessEvents() {}
    virtual bool DoStopAsked() const { return false; }
    virtual bool DoPaintsOnThisThread() const { return false; }
    virtual bool DoShowsProgress() const { return true; }
    virtual void DoSetBusy(bool) {}
    virtual void DoBeginPhase(TPhase, const std::string&) {}
};

// A reporter that drops everything (still refuses a negative maximum); one
// that passes progress on says so.
class TNullReporter : public TReporter {
protected:
    bool DoShowsProgress() const override { return false; }
    void DoLog(const std::string&) override {}
    void DoSetStatus(const std::string&) override {}
    void DoSetMax(TProgress, long long) override {}
    void DoSetPosition(TProgress, long long) override {}
    void DoStep(TProgress) override {}
};

// A reporter that passes on only the processing of pending events: for a
// pass over a file whose progress the user is not shown (a second reading,
// a count), so that a window still paints and can be asked to stop.
class TEventsOnly : public TNullReporter {
public:
    explicit TEventsOnly(TReporter& to) : FTo(to) {}

protected:
    void DoProcessEvents() override { FTo.ProcessEvents(); }
    bool DoStopAsked() const override { return FTo.StopAsked(); }
    bool DoPaintsOnThisThread() const override { return FTo.PaintsOnThisThread(); }

private:
    TReporter& FTo;
};

// Passes everything on, but holds the log's lines and warnings until
// Release(): for work whose lines must not stand before an error found
// beside it (a file read on another thread), dropped with Drop() when that
// error comes. Progress, status and events pass at once.
class THeldLog : public TReporter {
public:
    explicit THeldLog(TReporter& to) : FTo(to) {}
    // Passes on what was held, then every line as it comes.
    void Release();
    void Drop() { FLines.clear(); }

protected:
    void DoLog(const std::string& line) override { Pass(false, line); }
    void DoWarn(const std::string& line) override { Pass(true, line); }
    void DoSetStatus(const std::string& text) override { FTo.SetStatus(text); }
    void DoSetMax(TProgress bar, long long max) override { FTo.SetMax(bar, max); }
    void DoSetPosition(TProgress bar, long long position) override { FTo.SetPosition(bar, position); }
    void DoStep(TProgress bar) override { FTo.Step(bar); }
    void DoProcessEvents() override { FTo.ProcessEvents(); }
    bool DoStopAsked() const override { return FTo.StopAsked(); }
    bool DoPaintsOnThisThread() const override { return FTo.PaintsOnThisThread(); }
    bool DoShowsProgress() const override { return FTo.ShowsProgress(); }
    void DoSetBusy(bool busy) override { FTo.SetBusy(busy); }
    void DoBeginPhase(TPhase phase, const std::string& subject) override { FTo.BeginPhase(phase, subject); }

private:
    void Pass(bool warning, const std::string& line);

    TReporter& FTo;
    bool FHolding = true;
    std::vector<std::pair<bool, std::string>> FLines;  // (warning, line)
};

// Runs a step that cannot report as it goes (a file made durable, renamed, a
// folder flushed, a copy). For a reporter that paints on this thread it runs
// on a second thread, while this one lets events through about every 20 ms,
// so that a window goes on painting; for any other it runs here, at once. The step is
// never stopped midway: it has begun, so it ends. A stop asked for meanwhile
// is the caller's to find (StopAsked) once the step has ended; a reporter
// that throws from ProcessEvents all the same (a test's) gets no more events
// until then, and the throw is not passed on. The step's own error is passed
// on. The step must not use the reporter.
void RunBlocking(TReporter& reporter, const std::function<void()>& step);

}  // namespace glossmith
