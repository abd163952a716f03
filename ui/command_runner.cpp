// SPDX-License-Identifier: MIT
#include "ui/command_runner.h"

#include <QApplication>
#include <QDir>
#include <QPointer>
#include <QTime>
#include <QWidget>
#include <exception>

#include "batch/command_frame.h"
#include "support/errors.h"
#include "ui/background.h"
#include "ui/dialogs.h"
#include "ui/main_reporter.h"
#include "ui/text.h"

namespace glossmith {

namespace {


QString Tr(const char* text)
{
    return QApplication::translate("TfrmMain", text);
}

// A row's question or stop line with the file written for %1 and the
// command's name for %2, either of which it may leave out.
QString Fill(const char* text, const QString& subject, const QString& name)
{
    // The name first: a path may hold "%2" itself.
    QString filled = Tr(text);
    filled.replace(QStringLiteral("%2"), name);
    return filled.replace(QStringLiteral("%1"), subject);
}

}  // namespace

QString WindowCommandName(TCommand command)
{
    return Tr(CommandRow(command).windowName);
}

TCommandRunner::TCommandRunner(QWidget& window, TDialogs& dialogs, TMainReporter& reporter)
    : FWindow(window), FDialogs(dialogs), FReporter(reporter)
{
}

void TCommandRunner::LogFailure(TCommand command, const QString& error)
{
    const QString text = QString::fromStdString(InWindowWords(ToUtf8(error), FReporter.Root()));
    // In the log as well, so that the file list above does not seem to go
    // on into the next command's.
    FReporter.Log("");
    FReporter.Log(kRule);
    FReporter.Log(ToUtf8(Tr("%1 failed: %2").arg(WindowCommandName(command), text)));
    FDialogs.ShowError(&FWindow, text);
}

void TCommandRunner::Run(TCommand command, const std::function<TWorkEnd()>& work)
{
    // The focus goes back to the control that had it (the button pressed,
    // or where it was when a menu entry was chosen), not to the first button.
    QPointer<QWidget> focus = FWindow.focusWidget();
    const TCommandRow& row = CommandRow(command);
    FCommand = command;
    FSubject.clear();
    FReporter.Start(row.phases);
    if (command != TCommand::None)
        FReporter.MarkStart(Tr("=== %1, started at %2 ===")
                                .arg(WindowCommandName(command), QTime::currentTime().toString(QStringLiteral("HH:mm:ss"))));
    bool stopped = false;
    try {
        stopped = work() == TWorkEnd::Stopped;
        if (!stopped && !FReporter.Warnings().isEmpty())
            FDialogs.ShowInformation(&FWindow, Tr("The command finished with warnings (they are in the log too):") +
                                                   QStringLiteral("\n\n") +
                                                   FReporter.Warnings().join(QStringLiteral("\n\n")));
    } catch (const std::exception& e) {
        LogFailure(command, QString::fromUtf8(e.what()));
    } catch (...) {
        LogFailure(command, Tr("The command ended with an unknown error."));
    }
    FCommand = TCommand::None;
    FReporter.End();
    // A stop asked for while the last file was done, too late to take
    // effect: the command has ended anyway, so the window closes as asked.
    const bool close = FReporter.ClearStopRequest();
    if (stopped) {
        FReporter.Log("");
        FReporter.Log(kRule);
        FReporter.Log(ToUtf8(Fill(row.stopLine, FSubject, WindowCommandName(command))));
    }
    if (stopped || close) {
        FWindow.close();
        return;
    }
    if (focus && focus->isEnabled() && focus->isVisible())
        focus->setFocus(Qt::OtherFocusReason);
}

void TCommandRunner::AskToStop()
{
    if (FReporter.StopRequested())
        return;
    const QString text = Fill(CommandRow(FCommand).closeQuestion, FSubject, WindowCommandName(FCommand));
    if (FDialogs.AskStop(&FWindow, text) && FReporter.Busy()) {
        FReporter.RequestStop();
        if (FBackground)
            FBackground->Stop();
    }
}

TWorkEnd TCommandRunner::InBackground(const std::function<TWorkEnd(TReporter&)>& work, const QString& status,
                                      const std::function<void()>& tick)
{
    TThreadReporter reporter;
    FReporter.SetBusy(true);
    FBackground = &reporter;
    TGuard restore([&] {
        FBackground = nullptr;
        FReporter.SetBusy(false);
    });
    FReporter.BeginWork(TPhase::LoadExchange, status);
    // The rest of what the work said, however it ended, the window painting
    // meanwhile.
    const auto showTheRest = [&] {
        while (FReporter.HasPending()) {
            FReporter.ShowPending();
            QCoreApplication::processEvents();
        }
    };
    TWorkEnd end = TWorkEnd::Done;
    try {
        glossmith::RunInBackground([&] { end = work(reporter); },
                                   [&] {
                                       FReporter.ShowReport(reporter);
                                       if (tick)
                                           tick();
                                   },
                                   static_cast<int>(TMainReporter::kRefreshInterval.count()));
    } catch (...) {
        showTheRest();
        throw;
    }
    showTheRest();
    return end;
}

TWorkEnd TCommandRunner::WaitFor(const std::function<void(TReporter&)>& work)
{
    TThreadReporter reporter;
    FReporter.SetBusyLook(true);
    FBackground = &reporter;
    TGuard restore([&] {
        FBackground = nullptr;
        FReporter.SetBusyLook(false);
    });
    glossmith::RunInBackground([&] { work(reporter); }, [] {}, static_cast<int>(TMainReporter::kRefreshInterval.count()));
    return reporter.StopAsked() ? TWorkEnd::Stopped : TWorkEnd::Done;
}

}  // namespace glossmith
