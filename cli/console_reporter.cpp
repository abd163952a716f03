/*
 * Draws two counters as a single line rewritten in place on FErr, and keeps log lines and warnings
 * from running into it. The setters store values in FItems, FFiles and FStatus; Draw turns them
 * into text, at most once per interval, and sets FDrawn. Whoever writes while FDrawn is set has
 * the line wiped through ClearProgress first, and the next Draw puts it back.
 */
#include "cli/console_reporter.h"

#include <algorithm>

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
    std::fflush(FOut);
}

void TConsoleReporter::ClearProgress()
{
    if (FDrawn) {
        std::fprintf(FErr, "\r%*s\r", kLineWidth, "");
        std::fflush(FErr);
        FDrawn = false;
    }
}

void TConsoleReporter::DoLog(const std::string& line)
{
    if (FDrawn) {
        // The log and the progress line may share a terminal.
        ClearProgress();
        std::fputs(line.c_str(), FOut);
        std::fputc('\n', FOut);
        std::fflush(FOut);
        return;
    }
    std::fputs(line.c_str(), FOut);
    std::fputc('\n', FOut);
}

void TConsoleReporter::DoWarn(const std::string& line)
{
    // Standard output first, so that both streams read in order on a terminal.
    ClearProgress();
    std::fflush(FOut);
    std::fputs(line.c_str(), FErr);
    std::fputc('\n', FErr);
    std::fflush(FErr);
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
    Draw(false);
}

void TConsoleReporter::Draw(bool force)
{
    if (!FShowProgress)
        return;
    const auto now = std::chrono::steady_clock::now();
    if (!force && now - FLastDraw < kRedrawInterval)
        return;
    FLastDraw = now;
    // Log lines written while no progress line stood may still be in FOut's buffer; flushed later,
    // they would land behind the progress line.
    std::fflush(FOut);
    std::string line = Meter("files", FFiles.position, FFiles.max) + "  " + Meter("items", FItems.position, FItems.max);
    if (!FStatus.empty())
        line += "  " + FStatus;
    if (line.size() > kLineWidth)
        line.resize(kLineWidth);
    // Padding to the full width overwrites the rest of a longer earlier line.
    std::fprintf(FErr, "\r%-*s", kLineWidth, line.c_str());
    std::fflush(FErr);
    FDrawn = true;
}

}  // namespace glossmith
