// SPDX-License-Identifier: MIT
// The command line's reporting surface: log lines on standard output,
// warnings on standard error, and a progress line on standard error when it
// is a terminal. A stream whose reader has gone (a closed pipe: `| head -1`)
// is a stop asked for: StopAsked() says so, as the window's stop does (never
// while data files are being replaced), the command ends by returning and
// its result says it stopped; nothing more is written to that stream.
#pragma once

#include <chrono>
#include <cstdio>
#include <string>

#include "support/report.h"

namespace glossmith {

class TConsoleReporter : public TReporter {
public:
    TConsoleReporter(std::FILE* out, std::FILE* err, bool showProgress);
    ~TConsoleReporter() override;
    // Removes the progress line so that a message can follow on a clean line.
    void ClearProgress();

    // Writes out the log held so far (and notes a closed stream).
    void Flush();

    // "standard output" or "standard error", the first found closed; empty
    // while both are open.
    const char* ClosedStream() const;
    // The stream for the command's closing message: standard error, else
    // standard output when that is the one still open; null when neither is.
    std::FILE* MessageStream() const;

protected:
    void DoLog(const std::string& line) override;
    // Warnings go to standard error, each line starting "warning: ".
    void DoWarn(const std::string& line) override;
    void DoSetStatus(const std::string& text) override;
    void DoSetMax(TProgress bar, long long max) override;
    void DoSetPosition(TProgress bar, long long position) override;
    void DoStep(TProgress bar) override;
    bool DoShowsProgress() const override { return FShowProgress; }
    void DoProcessEvents() override;
    bool DoStopAsked() const override;
    void DoBeginPhase(TPhase phase, const std::string&) override { FPhase = phase; }

private:
    struct TBar {
        long long max = 100;
        long long position = 0;
    };
    TBar& Bar(TProgress bar) { return bar == TProgress::Item ? FItems : FFiles; }
    void Draw(bool force);
    // Whether stream may still be written, and notes a write to it that
    // found its reader gone.
    bool Open(std::FILE* stream) const;
    void Check(std::FILE* stream);

    std::FILE* FOut;
    std::FILE* FErr;
    bool FShowProgress;
    bool FDrawn = false;
    std::string FStatus;
    TBar FItems, FFiles;
    std::chrono::steady_clock::time_point FLastDraw{};
    bool FOutClosed = false, FErrClosed = false;
    const char* FFirstClosed = "";
    TPhase FPhase = TPhase::ReadDataFiles;
};

}  // namespace glossmith
