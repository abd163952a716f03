// The command line's reporting surface: log lines on standard output,
// warnings on standard error, and a progress line on standard error when it
// is a terminal.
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

private:
    struct TBar {
        long long max = 100;
        long long position = 0;
    };
    TBar& Bar(TProgress bar) { return bar == TProgress::Item ? FItems : FFiles; }
    void Draw(bool force);

    std::FILE* FOut;
    std::FILE* FErr;
    bool FShowProgress;
    bool FDrawn = false;
    std::string FStatus;
    TBar FItems, FFiles;
    std::chrono::steady_clock::time_point FLastDraw{};
};

}  // namespace glossmith
