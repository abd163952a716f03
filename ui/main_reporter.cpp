// SPDX-License-Identifier: MIT
#include "ui/main_reporter.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTextCursor>
#include <algorithm>
#include <climits>
#include <utility>

#include "ui/background.h"
#include "ui/text.h"

namespace glossmith {

namespace {


// QProgressBar counts in int and shows a busy animation for an empty range;
// large ranges are scaled down and an empty range shows as an empty bar.
void ShowBar(QProgressBar* widget, long long position, long long max)
{
    max = std::max(max, 1LL);
    position = std::clamp(position, 0LL, max);
    const int widgetMax = static_cast<int>(std::min<long long>(max, INT_MAX));
    const int value = max > INT_MAX ? static_cast<int>(static_cast<double>(position) / static_cast<double>(max) * widgetMax)
                                    : static_cast<int>(position);
    if (widget->maximum() != widgetMax)
        widget->setRange(0, widgetMax);
    if (widget->value() != value)
        widget->setValue(value);
}

}  // namespace

std::string InWindowWords(const std::string& line, const QString& root)
{
    if (line.find("ROOT") == std::string::npos && line.find("--language") == std::string::npos)
        return line;
    QString text = FromUtf8(line);
    const QString folder = root.isEmpty() ? QApplication::translate("TfrmMain", "the folder chosen")
                                          : QStringLiteral("'%1'").arg(root);
    // The phrase only: a data file's path may hold a folder named ROOT.
    static const QRegularExpression kRoot(QStringLiteral("\\bunder ROOT\\b"));
    text.replace(kRoot, QStringLiteral("under ") + folder);
    text.replace(QStringLiteral("(give --language LANG)"),
                 QApplication::translate("TfrmMain", "(name the file after its language, as fr.po or pt-BR.xlf)"));
    return text.toStdString();
}

TMainReporter::TMainReporter(TReportSurface surface) : FSurface(std::move(surface)) {}

void TMainReporter::Start(const std::vector<TCommandProgress::TShare>& phases)
{
    FRoot.clear();
    FStopRequested = false;
    FWarnings.clear();
    FProgress.Start(phases);
}

void TMainReporter::End()
{
    FStartMark.clear();
    FPending.clear();
    FProgress.End();
    ShowBars();
}

bool TMainReporter::ClearStopRequest()
{
    return std::exchange(FStopRequested, false);
}

void TMainReporter::SetIdleStatus(const QString& text)
{
    FIdleStatus = text;
    ShowStatus();
}

void TMainReporter::DoLog(const std::string& line)
{
    QPlainTextEdit* memLog = FSurface.memLog;
    if (!FStartMark.isEmpty()) {
        const QString mark = std::exchange(FStartMark, QString());
        if (!memLog->document()->isEmpty() || FLogLines > 0)
            DoLog(std::string());
        DoLog(mark.toStdString());
    }
    // appendPlainText would drop an empty first line (it adds no block to an
    // empty document), so the lines are added block by block here.
    QScrollBar* scroll = memLog->verticalScrollBar();
    const int scrolled = scroll->value();
    const bool atEnd = scrolled == scroll->maximum();
    // A selection that reaches the end (Ctrl+A) would take in every line
    // added after it: it keeps the lines it had.
    const QTextCursor view = memLog->textCursor();
    const int anchor = view.anchor(), position = view.position();  // the copy moves with the text
    QTextCursor cursor(memLog->document());
    cursor.movePosition(QTextCursor::End);
    const bool keepSelection = view.hasSelection() && view.selectionEnd() == cursor.position();
    if (FLogLines++ > 0 || !memLog->document()->isEmpty())
        cursor.insertBlock();
    cursor.insertText(FromUtf8(InWindowWords(line, FRoot)));
    if (keepSelection) {
        QTextCursor kept(memLog->document());
        kept.setPosition(anchor);
        kept.setPosition(position, QTextCursor::KeepAnchor);
        memLog->setTextCursor(kept);
    }
    scroll->setValue(atEnd ? scroll->maximum() : scrolled);
}

void TMainReporter::DoWarn(const std::string& line)
{
    DoLog("warning: " + line);
    FWarnings << FromUtf8(InWindowWords(line, FRoot));
}

void TMainReporter::DoSetStatus(const std::string& text)
{
    FStatus = FromUtf8(text);
    ShowStatus();
}

void TMainReporter::ShowStatus()
{
    QLabel* label = FSurface.lblFileName;
    // The phase's own words where it has them; when idle, the exchange file.
    QString status = !FPhaseStatus.isEmpty() ? FPhaseStatus : FStatus;
    if (status.isEmpty() && !FBusy)
        status = FIdleStatus;
    // A path longer than the label loses its middle, not the file name at
    // its end; the tooltip has it whole.
    const QString shown = label->fontMetrics().elidedText(status, Qt::ElideMiddle, label->width());
    label->setText(shown);
    label->setToolTip(shown == status ? QString() : status);
}

void TMainReporter::ShowBars()
{
    const TCommandProgress::TShown upper = FProgress.Upper();
    ShowBar(FSurface.ProgressBar, upper.position, upper.max);
    ShowBar(FSurface.ProgressBarTotal, FProgress.Lower(), TCommandProgress::kLowerMax);
}

void TMainReporter::DoSetMax(TProgress bar, long long max)
{
    FProgress.SetMax(bar, max);
    ShowBars();
}

void TMainReporter::DoSetPosition(TProgress bar, long long position)
{
    FProgress.SetPosition(bar, position);
    ShowBars();
}

void TMainReporter::DoStep(TProgress bar)
{
    FProgress.Step(bar);
    // The core lets events through only between files, but one data file's
    // entries can take a while: the bars follow the steps at the same pace.
    Refresh();
}

void TMainReporter::DoBeginPhase(TPhase phase, const std::string& subject)
{
    FProgress.BeginPhase(phase);
    const QString name = QFileInfo(FromUtf8(subject)).fileName();
    switch (phase) {
    case TPhase::LoadExchange:
        FPhaseStatus = QApplication::translate("TfrmMain", "Reading %1…").arg(name);
        break;
    case TPhase::WriteExchange:
        FPhaseStatus = QApplication::translate("TfrmMain", "Writing %1…").arg(name);
        break;
    case TPhase::ReplaceDataFiles:
        FPhaseStatus = QApplication::translate("TfrmMain", "Replacing data files…");
        break;
    case TPhase::ReadDataFiles:
    case TPhase::RebuildDataFiles:
    case TPhase::Merge:
        FPhaseStatus.clear();  // the core names the file or the work
        break;
    }
    ShowStatus();
    ShowBars();
}

void TMainReporter::Refresh()
{
    const auto now = std::chrono::steady_clock::now();
    if (now - FLastRefresh < kRefreshInterval)
        return;
    ShowBars();
    QCoreApplication::processEvents();
    // Measured after the events, so that slow painting cannot take all the time.
    FLastRefresh = std::chrono::steady_clock::now();
}

void TMainReporter::DoProcessEvents()
{
    // Only where the core asks StopAsked() after this, between two files or
    // items, does a stop take effect: never in the middle of a data file,
    // and never while data files are being replaced, which must all be or
    // none. A stop asked for, the window is not painted again before the
    // command ends.
    if (!DoStopAsked())
        Refresh();
}

bool TMainReporter::DoStopAsked() const
{
    return FStopRequested && !FProgress.InPhase(TPhase::ReplaceDataFiles);
}

void TMainReporter::SetBusyLook(bool busy)
{
    FBusy = busy;
    if (busy) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        FSurface.enableButtons(false);
    } else {
        FSurface.enableButtons(true);
        QApplication::restoreOverrideCursor();
    }
}

void TMainReporter::BeginWork(TPhase phase, const QString& status)
{
    FProgress.BeginPhase(phase);
    FPhaseStatus = status;
    ShowStatus();
}

void TMainReporter::DoSetBusy(bool busy)
{
    SetBusyLook(busy);
    if (!busy) {
        FProgress.End();
        FPhaseStatus.clear();
        ShowBars();
        ShowStatus();
    }
}

void TMainReporter::ShowPending()
{
    // About a refresh's worth of lines at a time (a line with its layout
    // takes some tens of microseconds).
    const auto until = std::chrono::steady_clock::now() + kRefreshInterval;
    std::size_t shown = 0;
    while (!FPending.empty() && (++shown % 64 != 0 || std::chrono::steady_clock::now() < until)) {
        auto [line, warning] = std::move(FPending.front());
        FPending.pop_front();
        if (warning)
            Warn(line);
        else
            Log(line);
    }
}

void TMainReporter::ShowReport(TThreadReporter& reporter)
{
    TThreadReporter::TReport report = reporter.Take();
    for (std::string& line : report.lines)
        FPending.emplace_back(std::move(line), false);
    for (std::string& line : report.warnings)
        FPending.emplace_back(std::move(line), true);
    ShowPending();
    if (FromUtf8(report.status) != FStatus)
        SetStatus(report.status);
    FProgress.SetMax(TProgress::Item, report.item.max);
    FProgress.SetPosition(TProgress::Item, report.item.position);
    FProgress.SetMax(TProgress::File, report.file.max);
    FProgress.SetPosition(TProgress::File, report.file.position);
    ShowBars();
}

}  // namespace glossmith
