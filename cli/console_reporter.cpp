// SPDX-License-Identifier: MIT
#include "cli/console_reporter.h"

#include "support/platform.h"

#include <algorithm>
#include <cerrno>

#if defined(__GLIBC__)
#include <stdio_ext.h>
#endif

namespace glossmith {

namespace {

constexpr auto kRedrawInterval = std::chrono::milliseconds(100);
constexpr int kLineWidth = 79;

std::string Meter(const char* label, long long position, long long max)
{
    const int width = 20;
    // Clamping position to max keeps the bar at 20 marks, so width - filled cannot go below zero;
    // a max of 0 gives an empty bar instead of a division by zero. Position 30 of 100 gives 20 *
    // 30 / 100 = 6 marks.
    const int filled = max > 0 ? static_cast<int>(width * std::min(position, max) / max) : 0;
    std::string text = label;
    text += " [" + std::string(filled, '#') + std::string(width - filled, '.') + "] ";
    text += std::to_string(position) + "/" + std::to_string(max);
    return text;
}

}  // namespace

TConsoleReporter::TConsoleReporter(std::FILE* out, std::FILE* err, bool showProgress)
    : FOut(out), FErr(err), FShowProgress(showProgress)
{
}

TConsoleReporter::~TConsoleReporter()
{
    ClearProgress();
    if (Open(FOut))
        std::fflush(FOut);
}

void TConsoleReporter::Flush()
{
    if (!Open(FOut))
        return;
    // A flush with nothing waiting writes nothing, but takes the stream's
    // lock: once per item of a long conversion, a tenth of its work.
#if defined(__GLIBC__)
    if (__fpending(FOut) > 0)
#endif
        std::fflush(FOut);
    Check(FOut);
}

bool TConsoleReporter::Open(std::FILE* stream) const
{
    return !(stream == FOut ? FOutClosed : FErrClosed);
}

void TConsoleReporter::Check(std::FILE* stream)
{
    // errno is that of the write just made: the first failure is latched.
    // The streams are written on this thread only: the flag is read without
    // taking the stream's lock, which once per item was a part of the work.
#if defined(__GLIBC__)
    const bool failed = ferror_unlocked(stream) != 0;
#else
    const bool failed = std::ferror(stream) != 0;
#endif
    if (!failed || !Open(stream) || !platform::ReaderGone(errno))
        return;
    (stream == FOut ? FOutClosed : FErrClosed) = true;
    if (*FFirstClosed == '\0')
        FFirstClosed = stream == FOut ? "standard output" : "standard error";
}

const char* TConsoleReporter::ClosedStream() const
{
    return FFirstClosed;
}

std::FILE* TConsoleReporter::MessageStream() const
{
    if (!FErrClosed)
        return FErr;
    return FOutClosed ? nullptr : FOut;
}

void TConsoleReporter::ClearProgress()
{
    if (FDrawn) {
        FDrawn = false;
        if (!Open(FErr))
            return;
        std::fprintf(FErr, "\r%*s\r", kLineWidth, "");
        std::fflush(FErr);
        Check(FErr);
    }
}

void TConsoleReporter::DoLog(const std::string& line)
{
    // The log and the progress line may share a terminal.
    const bool flush = FDrawn;
    ClearProgress();
    if (!Open(FOut))
        return;
    std::fputs(line.c_str(), FOut);
    std::fputc('\n', FOut);
    if (flush)
        std::fflush(FOut);
    Check(FOut);
}

void TConsoleReporter::DoWarn(const std::string& line)
{
    ClearProgress();
    if (Open(FOut)) {
        std::fflush(FOut);  // after the log lines before it, where both go to one place
        Check(FOut);
    }
    if (!Open(FErr))
        return;
    std::fprintf(FErr, "warning: %s\n", line.c_str());
    std::fflush(FErr);
    Check(FErr);
}

void TConsoleReporter::DoSetStatus(const std::string& text)
{
    FStatus = text;
    Draw(false);
}

void TConsoleReporter::DoSetMax(TProgress bar, long long max)
{
    Bar(bar).max = max;
}

void TConsoleReporter::DoSetPosition(TProgress bar, long long position)
{
    Bar(bar).position = position;
}

void TConsoleReporter::DoStep(TProgress bar)
{
    TBar& b = Bar(bar);
    ++b.position;
    if (b.position > b.max)  // a step past the end wraps, as a progress bar does
        b.position = 0;
    Draw(false);
}

void TConsoleReporter::DoProcessEvents()
{
    // As the window's stop: between two files or items, never while data
    // files are being replaced, which must all be or none.
    // The log reaches a pipe's reader as it goes (a write only where lines
    // wait), and a reader gone is found here, not once a buffer has filled.
    Flush();
    if (DoStopAsked())
        throw TStopped{};
    Draw(false);
}

bool TConsoleReporter::DoStopAsked() const
{
    return *FFirstClosed != '\0' && FPhase != TPhase::ReplaceDataFiles;
}

void TConsoleReporter::Draw(bool force)
{
    if (!FShowProgress)
        return;
    const auto now = std::chrono::steady_clock::now();
    if (!force && now - FLastDraw < kRedrawInterval)
        return;
    FLastDraw = now;
    if (Open(FOut)) {
        std::fflush(FOut);
        Check(FOut);
    }
    if (!Open(FErr))
        return;
    std::string line = Meter("files", FFiles.position, FFiles.max) + "  " + Meter("items", FItems.position, FItems.max);
    if (!FStatus.empty())
        line += "  " + FStatus;
    if (line.size() > kLineWidth)
        line.resize(kLineWidth);
    std::fprintf(FErr, "\r%-*s", kLineWidth, line.c_str());
    std::fflush(FErr);
    Check(FErr);
    FDrawn = true;
}

}  // namespace glossmith
