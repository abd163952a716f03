#include "ui/ufrmMain.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSettings>
#include <QTextCursor>
#include <algorithm>
#include <climits>
#include <exception>
#include <utility>

#include "batch/check.h"
#include "batch/check_glossary.h"
#include "batch/convert.h"
#include "batch/dryrun.h"
#include "batch/stats.h"
#include "batch/tool_reports.h"
#include "batch/units.h"
#include "support/errors.h"
#include "ui/background.h"
#include "ui/placement.h"
#include "ui/ufrmAbout.h"
#include "ui/ufrmCheck.h"
#include "ui/ufrmStats.h"
#include "ui/ufrmWorkbench.h"

namespace glossmith {

namespace {

enum TAnchor { akLeft = 1, akTop = 2, akRight = 4, akBottom = 8 };

// A control's place in the layout: where it sits in the client area above,
// and which edges of the window it follows when the window changes size.
struct TPlace {
    QRect rect;
    int anchors;
};

// Keys of the settings file.
const QString kKeyLastRoot = QStringLiteral("lastRoot");
const QString kKeyExchangeFile = QStringLiteral("exchangeFile");
const QString kKeyTranslationFile = QStringLiteral("translationFile");
const QString kKeyTranslationType = QStringLiteral("translationType");
const QString kKeyPosition = QStringLiteral("window/position");

// Tahoma 8 pt (11 pixels high) where it exists, else the platform's sans-serif.
QFont WindowFont()
{
    QFont font = QFontDatabase::families().contains(QStringLiteral("Tahoma"))
                     ? QFont(QStringLiteral("Tahoma"))
                     : QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(11);
    return font;
}

QString FromUtf8(const std::string& text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::string ToUtf8(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

std::string NativePath(const QString& path)
{
    return ToUtf8(QDir::toNativeSeparators(path));
}

// The format of a chosen file: its type in the dialog, else its name.
TFormat FormatOfChosenFile(const QString& file, const QString& filter)
{
    TFormat format;
    if (!FormatOfChoice(file, filter, format))
        throw TError(NativePath(file) + ": cannot tell the file's format from its name; choose its type in the dialog");
    return format;
}

// A command's name as its failure line starts: "Export failed: ...".
QString CommandName(int command)
{
    static const char* const names[] = {
        "", QT_TRANSLATE_NOOP("TfrmMain", "Export"), QT_TRANSLATE_NOOP("TfrmMain", "Import"),
        QT_TRANSLATE_NOOP("TfrmMain", "Dry run"), QT_TRANSLATE_NOOP("TfrmMain", "Carrying translations"),
        QT_TRANSLATE_NOOP("TfrmMain", "Convert"), QT_TRANSLATE_NOOP("TfrmMain", "Check"),
        QT_TRANSLATE_NOOP("TfrmMain", "Statistics")};
    return QApplication::translate("TfrmMain", names[command]);
}

}  // namespace

QString ApplicationTitle()
{
    return TfrmMain::tr("South Park™: The Stick of Truth™ PS3 Glossmith");
}

std::unique_ptr<QSettings> OpenSettings()
{
    return std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Glossmith"),
                                       QStringLiteral("glossmith"));
}

TfrmMain::TfrmMain(std::unique_ptr<TDialogs> dialogs, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint),
      FDialogs(std::move(dialogs)),
      FSettings(OpenSettings()),
      FOpenFileName(QString::fromLatin1(kExportFileName)),
      FSaveFileName(QString::fromLatin1(kTranslatedFileName))
{
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(ApplicationTitle());
    setFont(WindowFont());

    // The exchange file: the one chosen last, else "export.xml" in the
    // folder the program was started in.
    FExchangeFile = FSettings->value(kKeyExchangeFile).toString();
    if (FExchangeFile.isEmpty() || !QFileInfo(FExchangeFile).isAbsolute())
        FExchangeFile = QDir::current().absoluteFilePath(QString::fromLatin1(kExportFileName));

    mnuMain = new QMenuBar(this);
    mnuMain->setObjectName(QStringLiteral("mnuMain"));
    pnlClient = new QWidget(this);
    pnlClient->setObjectName(QStringLiteral("pnlClient"));

    const auto button = [this](const char* name, const QString& caption) {
        auto* b = new QPushButton(caption, pnlClient);
        b->setObjectName(QString::fromLatin1(name));
        // Enter and keypad Enter press the focused button, as Space does.
        b->setAutoDefault(true);
        return b;
    };
    btnDAT = button("btnDAT", tr("&export to xml"));
    btnXML = button("btnXML", tr("&import from xml"));
    btnAbout = button("btnAbout", tr("&About"));
    btnTranslate = button("btnTranslate", tr("t&ranslate"));
    btnTranslate->setToolTip(tr("Carry the translations of an older exchange file into a new export"));

    memLog = new QPlainTextEdit(pnlClient);
    memLog->setObjectName(QStringLiteral("memLog"));
    memLog->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    memLog->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memLog->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // A tab stop, so that the log can be read and copied by keyboard; Tab
    // inside it types nothing, and Ctrl+Tab leaves it as well.
    memLog->setFocusPolicy(Qt::StrongFocus);
    memLog->setTabChangesFocus(true);
    memLog->installEventFilter(this);

    const auto progressBar = [this](const char* name) {
        auto* p = new QProgressBar(pnlClient);
        p->setObjectName(QString::fromLatin1(name));
        p->setRange(0, 100);
        p->setValue(0);
        p->setTextVisible(false);
        return p;
    };
    ProgressBar = progressBar("ProgressBar");
    ProgressBarTotal = progressBar("ProgressBarTotal");

    lblFileName = new QLabel(pnlClient);
    lblFileName->setObjectName(QStringLiteral("lblFileName"));
    lblFileName->setTextFormat(Qt::PlainText);

    setTabOrder(btnDAT, btnXML);
    setTabOrder(btnXML, btnTranslate);
    setTabOrder(btnTranslate, btnAbout);
    setTabOrder(btnAbout, memLog);

    connect(btnDAT, &QPushButton::clicked, this, &TfrmMain::btnDATClick);
    connect(btnXML, &QPushButton::clicked, this, &TfrmMain::btnXMLClick);
    connect(btnTranslate, &QPushButton::clicked, this, &TfrmMain::btnTranslateClick);
    connect(btnAbout, &QPushButton::clicked, this, &TfrmMain::btnAboutClick);

    // The menus: every command of the command line, and the exchange file.
    const auto action = [this](QMenu* menu, const char* name, const QString& caption, void (TfrmMain::*slot)()) {
        QAction* a = menu->addAction(caption);
        a->setObjectName(QString::fromLatin1(name));
        // Queued, so that the menu has closed before a command's dialogs open.
        connect(a, &QAction::triggered, this, slot, Qt::QueuedConnection);
        return a;
    };
    mnuFile = mnuMain->addMenu(tr("&File"));
    mnuFile->setObjectName(QStringLiteral("mnuFile"));
    actOpenForTranslation = action(mnuFile, "actOpenForTranslation", tr("&Open for translation…"),
                                   &TfrmMain::actOpenForTranslationClick);
    actOpenForTranslation->setShortcut(QKeySequence::Open);
    mnuFile->addSeparator();
    actExport = action(mnuFile, "actExport", tr("&Export to XML…"), &TfrmMain::btnDATClick);
    actImport = action(mnuFile, "actImport", tr("&Import from XML…"), &TfrmMain::btnXMLClick);
    actDryRun = action(mnuFile, "actDryRun", tr("&Try the import (dry run)…"), &TfrmMain::actDryRunClick);
    mnuFile->addSeparator();
    actExchangeFile = action(mnuFile, "actExchangeFile", tr("Exchange &file…"), &TfrmMain::actExchangeFileClick);
    mnuFile->addSeparator();
    actExit = mnuFile->addAction(tr("E&xit"));
    actExit->setObjectName(QStringLiteral("actExit"));
    connect(actExit, &QAction::triggered, this, &QWidget::close, Qt::QueuedConnection);
    mnuTools = mnuMain->addMenu(tr("&Tools"));
    mnuTools->setObjectName(QStringLiteral("mnuTools"));
    actConvert = action(mnuTools, "actConvert", tr("&Convert…"), &TfrmMain::actConvertClick);
    actCheck = action(mnuTools, "actCheck", tr("Check &translations…"), &TfrmMain::actCheckClick);
    actStats = action(mnuTools, "actStats", tr("&Statistics…"), &TfrmMain::actStatsClick);
    actMerge = action(mnuTools, "actMerge", tr("Carry translations into a new &export…"), &TfrmMain::btnTranslateClick);
    mnuHelp = mnuMain->addMenu(tr("&Help"));
    mnuHelp->setObjectName(QStringLiteral("mnuHelp"));
    actGuide = action(mnuHelp, "actGuide", tr("&Quick guide"), &TfrmMain::actGuideClick);
    actAbout = action(mnuHelp, "actAbout", tr("&About"), &TfrmMain::btnAboutClick);

    const int menuHeight = mnuMain->sizeHint().height();
    setFixedSize(kClientSize.width(), kClientSize.height() + menuHeight);
    ApplyAnchors();
    ShowStatus();

    if (FSettings->contains(kKeyPosition)) {
        const QPoint saved = FSettings->value(kKeyPosition).toPoint();
        const QScreen* screen = QGuiApplication::screenAt(saved);
        if (screen && screen->availableGeometry().contains(QRect(saved, size())))
            move(saved);
    }
}

TfrmMain::~TfrmMain() = default;

void TfrmMain::ApplyAnchors()
{
    const int menuHeight = mnuMain->sizeHint().height();
    mnuMain->setGeometry(0, 0, width(), menuHeight);
    pnlClient->setGeometry(0, menuHeight, width(), height() - menuHeight);
    const std::pair<QWidget*, TPlace> places[] = {
        {btnDAT, {{8, 8, 150, 25}, akLeft | akTop}},
        {btnXML, {{167, 8, 150, 25}, akLeft | akTop}},
        {btnAbout, {{432, 8, 78, 25}, akLeft | akTop}},
        {btnTranslate, {{336, 8, 71, 25}, akLeft | akTop}},
        {memLog, {{8, 39, 503, 260}, akLeft | akTop | akRight | akBottom}},
        {ProgressBar, {{8, 305, 502, 18}, akLeft | akRight | akBottom}},
        {ProgressBarTotal, {{8, 326, 502, 18}, akLeft | akRight | akBottom}},
        {lblFileName, {{8, 350, 503, 13}, akLeft | akRight | akBottom}},
    };
    const int dx = pnlClient->width() - kClientSize.width();
    const int dy = pnlClient->height() - kClientSize.height();
    for (const auto& [widget, place] : places) {
        QRect r = place.rect;
        // An edge that is not anchored lets the control keep its size and
        // move with the opposite edge instead.
        if (place.anchors & akRight)
            (place.anchors & akLeft) ? r.setWidth(r.width() + dx) : r.translate(dx, 0);
        if (place.anchors & akBottom)
            (place.anchors & akTop) ? r.setHeight(r.height() + dy) : r.translate(0, dy);
        widget->setGeometry(r);
    }
}

void TfrmMain::FitToScreen()
{
    // Where the screen (scaled) is smaller than the window, the window
    // takes what there is: the log gives up its room first. The buttons
    // need 510 pixels across, the rows under the log 130 down.
    const QSize available = AvailableClientSize(this);
    const int menuHeight = mnuMain->sizeHint().height();
    const QSize wanted(kClientSize.width(), kClientSize.height() + menuHeight);
    const QSize least(510, menuHeight + 39 + 60 + 69);
    const QSize fitted = wanted.boundedTo(available).expandedTo(least);
    if (fitted != size())
        setFixedSize(fitted);
}

void TfrmMain::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    ApplyAnchors();
    ShowStatus();
}

void TfrmMain::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (FPlaced)
        return;
    FPlaced = true;
    FitToScreen();
    // Where it was last (placed before the showing, so that the window
    // manager puts the frame there), when that is still on a screen; else
    // centred.
    if (!testAttribute(Qt::WA_Moved))
        CentreWindow(this, nullptr);
}

void TfrmMain::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    // Where the frame is, as move() takes it; kept once the window manager
    // has placed the window.
    if (FPlaced && isVisible())
        FSettings->setValue(kKeyPosition, frameGeometry().topLeft());
}

bool TfrmMain::eventFilter(QObject* watched, QEvent* event)
{
    // Ctrl+Tab and Ctrl+Shift+Tab leave the log, as Tab does.
    if (watched == memLog && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) && (key->modifiers() & Qt::ControlModifier)) {
            focusNextPrevChild(!(key->modifiers() & Qt::ShiftModifier) && key->key() == Qt::Key_Tab);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TfrmMain::closeEvent(QCloseEvent* event)
{
    if (!FBusy) {
        QWidget::closeEvent(event);
        return;
    }
    // The close box stays usable during a command, but the work must not go
    // on behind a hidden window.
    event->ignore();
    if (FStopRequested)
        return;
    QString text;
    switch (FCommand) {
    case TCommand::Export:
        text = tr("An export is running.\n\nStop it after the current file and close the window? "
                  "'%1' will not be written.")
                   .arg(QDir::toNativeSeparators(FExchangeFile));
        break;
    case TCommand::Import:
        text = tr("An import is running.\n\nStop it after the current file and close the window? "
                  "No data file will be changed.");
        break;
    case TCommand::Merge:
        text = tr("A merge is running.\n\nStop it and close the window? '%1' will not be written.")
                   .arg(QDir::toNativeSeparators(FMergeOutput));
        break;
    case TCommand::None:
    case TCommand::DryRun:
    case TCommand::Convert:
    case TCommand::Check:
    case TCommand::Stats:
        text = tr("%1 is running.\n\nStop it and close the window?").arg(CommandName(static_cast<int>(FCommand)));
        break;
    }
    if (FDialogs->AskStop(this, text) && FBusy) {
        FStopRequested = true;
        if (FBackground)
            FBackground->Stop();
    }
}

void TfrmMain::EnableButtons(bool enabled)
{
    btnDAT->setEnabled(enabled);
    btnXML->setEnabled(enabled);
    btnTranslate->setEnabled(enabled);
    btnAbout->setEnabled(enabled);
    for (QAction* a : {actExport, actImport, actDryRun, actExchangeFile, actConvert, actCheck, actStats, actMerge,
                       actGuide, actAbout})
        a->setEnabled(enabled);
}

// ---- settings and paths ----

QString TfrmMain::LastRoot() const
{
    return FSettings->value(kKeyLastRoot).toString();
}

std::optional<QString> TfrmMain::PickRoot(const QString& title)
{
    std::optional<QString> root = FDialogs->PickFolder(this, title, LastRoot());
    if (root)
        FSettings->setValue(kKeyLastRoot, *root);
    return root;
}

std::string TfrmMain::CoreExchangeFile() const
{
    const QFileInfo file(FExchangeFile);
    if (QDir(file.absolutePath()) == QDir::current())
        return ToUtf8(file.fileName());
    return NativePath(FExchangeFile);
}

void TfrmMain::SetExchangeFile(const QString& path)
{
    FExchangeFile = QFileInfo(path).absoluteFilePath();
    FSettings->setValue(kKeyExchangeFile, FExchangeFile);
    ShowStatus();
}

bool TfrmMain::EnsureExchangeFile()
{
    if (QFileInfo(FExchangeFile).isFile())
        return true;
    const int answer = FDialogs->Ask(
        this,
        tr("The exchange file '%1' does not exist.\n\nChoose the exchange file that holds the translations?")
            .arg(QDir::toNativeSeparators(FExchangeFile)),
        {tr("&Choose…"), tr("Cancel")}, 1);
    if (answer != 0)
        return false;
    TFileRequest request;
    request.title = tr("Choose the exchange file");
    request.fileName = FExchangeFile;
    const std::optional<QString> file = FDialogs->OpenFile(this, request);
    if (!file)
        return false;
    SetExchangeFile(*file);
    return true;
}

void TfrmMain::CheckExchangeFolder() const
{
    CheckCanWriteIn(NativePath(FExchangeFile));
}

void TfrmMain::ReportFailedFiles(TCommand command, const TFolderResult& result)
{
    if (result.failed == 0)
        return;
    QStringList files;
    for (const std::string& file : result.failedFiles)
        files << FromUtf8(file);
    const QString head = command == TCommand::Import
                             ? tr("%n data file(s) could not be replaced and keep their old text:", "", int(result.failed))
                             : tr("%n data file(s) could not be read completely; their entries are missing from '%1':", "",
                                  int(result.failed))
                                   .arg(QDir::toNativeSeparators(FExchangeFile));
    DoLog(ToUtf8(head));
    for (const QString& file : files)
        DoLog("  " + ToUtf8(file));
    FDialogs->ShowWarning(this, head + QStringLiteral("\n\n") + files.join(QLatin1Char('\n')) +
                                    QStringLiteral("\n\n") + tr("The log above says why."));
}

// ---- reporting surface ----

void TfrmMain::DoLog(const std::string& line)
{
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
    cursor.insertText(FromUtf8(line));
    if (keepSelection) {
        QTextCursor kept(memLog->document());
        kept.setPosition(anchor);
        kept.setPosition(position, QTextCursor::KeepAnchor);
        memLog->setTextCursor(kept);
    }
    scroll->setValue(atEnd ? scroll->maximum() : scrolled);
}

void TfrmMain::DoWarn(const std::string& line)
{
    DoLog("warning: " + line);
    FWarnings << FromUtf8(line);
}

void TfrmMain::DoSetStatus(const std::string& text)
{
    FStatus = FromUtf8(text);
    ShowStatus();
}

void TfrmMain::ShowStatus()
{
    // The phase's own words where it has them; when idle, the exchange file.
    QString status = !FPhaseStatus.isEmpty() ? FPhaseStatus : FStatus;
    if (status.isEmpty() && !FBusy)
        status = tr("Exchange file: %1").arg(QDir::toNativeSeparators(FExchangeFile));
    // A path longer than the label loses its middle, not the file name at
    // its end; the tooltip has it whole.
    const QString shown = lblFileName->fontMetrics().elidedText(status, Qt::ElideMiddle, lblFileName->width());
    lblFileName->setText(shown);
    lblFileName->setToolTip(shown == status ? QString() : status);
}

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

void TfrmMain::ShowBars()
{
    const TCommandProgress::TShown upper = FProgress.Upper();
    ShowBar(ProgressBar, upper.position, upper.max);
    ShowBar(ProgressBarTotal, FProgress.Lower(), TCommandProgress::kLowerMax);
}

void TfrmMain::DoSetMax(TProgress bar, long long max)
{
    FProgress.SetMax(bar, max);
    ShowBars();
}

void TfrmMain::DoSetPosition(TProgress bar, long long position)
{
    FProgress.SetPosition(bar, position);
    ShowBars();
}

void TfrmMain::DoStep(TProgress bar)
{
    FProgress.Step(bar);
    // The core lets events through only between files, but one data file's
    // entries can take a while: the bars follow the steps at the same pace.
    Refresh();
}

void TfrmMain::DoBeginPhase(TPhase phase, const std::string& subject)
{
    FProgress.BeginPhase(phase);
    const QString name = QFileInfo(FromUtf8(subject)).fileName();
    switch (phase) {
    case TPhase::LoadExchange:
        FPhaseStatus = tr("Reading %1…").arg(name);
        break;
    case TPhase::WriteExchange:
        FPhaseStatus = tr("Writing %1…").arg(name);
        break;
    case TPhase::ReplaceDataFiles:
        FPhaseStatus = tr("Replacing data files…");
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

void TfrmMain::Refresh()
{
    const auto now = std::chrono::steady_clock::now();
    if (now - FLastRefresh < kRefreshInterval)
        return;
    ShowBars();
    QCoreApplication::processEvents();
    // Measured after the events, so that slow painting cannot take all the time.
    FLastRefresh = std::chrono::steady_clock::now();
}

void TfrmMain::DoProcessEvents()
{
    // Only here, between two files or items, does a stop take effect: never
    // in the middle of a data file, and never while data files are being
    // replaced, which must all be or none.
    const bool stoppable = !FProgress.InPhase(TPhase::ReplaceDataFiles);
    if (FStopRequested && stoppable)
        throw TStopRequest{};
    Refresh();
    if (FStopRequested && stoppable)
        throw TStopRequest{};
}

void TfrmMain::DoSetBusy(bool busy)
{
    FBusy = busy;
    if (busy) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        EnableButtons(false);
    } else {
        EnableButtons(true);
        QApplication::restoreOverrideCursor();
        FProgress.End();
        FPhaseStatus.clear();
        ShowBars();
        ShowStatus();
    }
}

// ---- commands ----

template <typename F>
void TfrmMain::RunCommand(TCommand command, F&& work)
{
    // The focus goes back to the control that had it (the button pressed,
    // or where it was when a menu entry was chosen), not to the first button.
    QPointer<QWidget> focus = focusWidget();
    FCommand = command;
    FStopRequested = false;
    FWarnings.clear();
    switch (command) {
    case TCommand::Export:
        FProgress.Start({{TPhase::ReadDataFiles, 80}, {TPhase::WriteExchange, 20}});
        break;
    case TCommand::Import:
        // The exchange file is read beside the rebuild.
        FProgress.Start({{TPhase::RebuildDataFiles, 80}, {TPhase::ReplaceDataFiles, 20}});
        break;
    case TCommand::DryRun:
        FProgress.Start({{TPhase::RebuildDataFiles, 100}});
        break;
    case TCommand::Merge:
        // The older file's translations are read first; the fresh file then
        // goes item by item to the output.
        FProgress.Start({{TPhase::LoadExchange, 40}, {TPhase::WriteExchange, 60}});
        break;
    case TCommand::Convert:
    case TCommand::Check:
    case TCommand::Stats:
        FProgress.Start({{TPhase::LoadExchange, 100}});
        break;
    case TCommand::None:
        FProgress.Start({});
        break;
    }
    bool stopped = false;
    try {
        work();
        if (!FWarnings.isEmpty())
            FDialogs->ShowInformation(this, tr("The command finished with warnings (they are in the log too):") +
                                                QStringLiteral("\n\n") + FWarnings.join(QStringLiteral("\n\n")));
    } catch (const TStopRequest&) {
        stopped = true;
    } catch (const std::exception& e) {
        // In the log as well, so that the file list above does not seem to
        // go on into the next command's.
        const QString text = FromUtf8(e.what());
        DoLog("");
        DoLog(kRule);
        DoLog(ToUtf8(tr("%1 failed: %2").arg(CommandName(static_cast<int>(command)), text)));
        FDialogs->ShowError(this, text);
    } catch (...) {
        const QString text = tr("The command ended with an unknown error.");
        DoLog("");
        DoLog(kRule);
        DoLog(ToUtf8(tr("%1 failed: %2").arg(CommandName(static_cast<int>(command)), text)));
        FDialogs->ShowError(this, text);
    }
    FCommand = TCommand::None;
    FProgress.End();
    ShowBars();
    // A stop asked for while the last file was done, too late to throw:
    // the command has ended anyway, so the window closes as asked.
    const bool close = std::exchange(FStopRequested, false);
    if (stopped) {
        QString line;
        switch (command) {
        case TCommand::Export:
            line = tr("Export stopped by the user; '%1' was not written.").arg(FromUtf8(CoreExchangeFile()));
            break;
        case TCommand::Import:
            line = tr("Import stopped by the user; no data file was changed.");
            break;
        case TCommand::Merge:
            line = tr("Merge stopped by the user; '%1' was not written.").arg(QDir::toNativeSeparators(FMergeOutput));
            break;
        case TCommand::None:
        case TCommand::DryRun:
        case TCommand::Convert:
        case TCommand::Check:
        case TCommand::Stats:
            line = tr("%1 stopped by the user; nothing was written.").arg(CommandName(static_cast<int>(command)));
            break;
        }
        DoLog("");
        DoLog(kRule);
        DoLog(ToUtf8(line));
    }
    if (stopped || close) {
        QWidget::close();
        return;
    }
    if (focus && focus->isEnabled() && focus->isVisible())
        focus->setFocus(Qt::OtherFocusReason);
}

void TfrmMain::ShowReport(TThreadReporter& reporter)
{
    TThreadReporter::TReport report = reporter.Take();
    for (const std::string& line : report.lines)
        DoLog(line);
    for (const std::string& line : report.warnings)
        DoWarn(line);
    if (FromUtf8(report.status) != FStatus)
        DoSetStatus(report.status);
    FProgress.SetMax(TProgress::Item, report.item.max);
    FProgress.SetPosition(TProgress::Item, report.item.position);
    FProgress.SetMax(TProgress::File, report.file.max);
    FProgress.SetPosition(TProgress::File, report.file.position);
    ShowBars();
}

void TfrmMain::RunInBackground(const std::function<void(TReporter&)>& work, const std::function<void()>& tick)
{
    TThreadReporter reporter;
    SetBusy(true);
    FBackground = &reporter;
    TGuard restore([&] {
        FBackground = nullptr;
        SetBusy(false);
    });
    FProgress.BeginPhase(TPhase::LoadExchange);
    try {
        glossmith::RunInBackground([&] { work(reporter); },
                                   [&] {
                                       ShowReport(reporter);
                                       if (tick)
                                           tick();
                                   },
                                   static_cast<int>(kRefreshInterval.count()));
    } catch (const TThreadReporter::TStopped&) {
        throw TStopRequest{};
    }
}

void TfrmMain::WaitFor(const std::function<void(TReporter&)>& work)
{
    TThreadReporter reporter;
    FBusy = true;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    EnableButtons(false);
    FBackground = &reporter;
    TGuard restore([&] {
        FBackground = nullptr;
        EnableButtons(true);
        QApplication::restoreOverrideCursor();
        FBusy = false;
    });
    try {
        glossmith::RunInBackground([&] { work(reporter); }, [] {}, static_cast<int>(kRefreshInterval.count()));
    } catch (const TThreadReporter::TStopped&) {
        throw TStopRequest{};
    }
}

void TfrmMain::btnDATClick()
{
    RunCommand(TCommand::Export, [this] {
        // Said before the folder is chosen, and before a game is read.
        CheckExchangeFolder();
        // Translations are never dropped without asking.
        TExportOptions options;
        std::size_t translated = 0;
        try {
            // A whole game's file takes a second or more to count.
            const std::string file = CoreExchangeFile();
            WaitFor([&](TReporter& events) { translated = CountTranslations(file, &events); });
        } catch (const TError& e) {
            // A file that cannot be read may hold translations: it is only
            // replaced keeping a copy.
            const int answer = FDialogs->Ask(
                this,
                tr("'%1' cannot be read as an exchange file (%2), so it may hold translations.\n\n"
                   "Replace it with the new export (a copy of it, named with the date and time, is kept beside it)?")
                    .arg(QDir::toNativeSeparators(FExchangeFile), FromUtf8(e.what())),
                {tr("&Replace, keeping a copy"), tr("Cancel")}, 1);
            if (answer != 0)
                return;
            options.existing = TExistingTranslations::Replace;
        }
        if (translated > 0) {
            const int answer = FDialogs->Ask(
                this,
                tr("'%1' holds %2 translation(s).\n\n"
                   "Carry them over into the new export (each item keeps the translation of its text), or replace "
                   "the file with an untranslated one (a copy of it, named with the date and time, is kept beside "
                   "it)?")
                    .arg(QDir::toNativeSeparators(FExchangeFile))
                    .arg(translated),
                {tr("&Carry them over"), tr("&Replace, keeping a copy"), tr("Cancel")}, 2);
            if (answer != 0 && answer != 1)
                return;
            options.existing = answer == 0 ? TExistingTranslations::Carry : TExistingTranslations::Replace;
        }
        const std::optional<QString> root = PickRoot(tr("Export: choose the folder with the extracted data files"));
        if (!root)
            return;
        const TFolderResult result = ExportCommand(FState, *this, NativePath(*root), CoreExchangeFile(), options);
        ReportFailedFiles(TCommand::Export, result);
    });
}

void TfrmMain::btnXMLClick()
{
    RunCommand(TCommand::Import, [this] {
        if (!EnsureExchangeFile())
            return;
        const std::optional<QString> root = PickRoot(tr("Import: choose the folder with the extracted data files"));
        if (!root)
            return;
        const TFolderResult result = ImportCommand(FState, *this, NativePath(*root), CoreExchangeFile());
        ReportFailedFiles(TCommand::Import, result);
        // The window has no --use-fuzzy: what is not final stays out of the game.
        if (result.leftForReview > 0)
            DoLog(ToUtf8(tr("%n translation(s) marked needs-review were not written: the window imports only final "
                            "translations (as glossmith-cli import does without --use-fuzzy)",
                            "", int(result.leftForReview))));
    });
}

void TfrmMain::actDryRunClick()
{
    RunCommand(TCommand::DryRun, [this] {
        if (!EnsureExchangeFile())
            return;
        const std::optional<QString> root =
            PickRoot(tr("Dry run: choose the folder with the extracted data files"));
        if (!root)
            return;
        ImportDryRunCommand(FState, *this, NativePath(*root), CoreExchangeFile());
    });
}

void TfrmMain::btnTranslateClick()
{
    RunCommand(TCommand::Merge, [this] {
        TFileRequest request;
        request.title = tr("Carry translations: choose the new export");
        request.fileName = FOpenFileName;
        const std::optional<QString> first = FDialogs->OpenFile(this, request);
        if (!first)
            return;
        FOpenFileName = *first;
        request.title = tr("Carry translations: choose the older, translated exchange file");
        request.fileName = FOpenFileName;
        const std::optional<QString> second = FDialogs->OpenFile(this, request);
        if (!second)
            return;
        FOpenFileName = *second;
        request.title = tr("Carry translations: save the new export with the translations as");
        request.fileName = FSaveFileName;
        const std::optional<QString> output = FDialogs->SaveFile(this, request);
        if (!output)
            return;
        FSaveFileName = *output;
        // As the command line's --suggestions: a PO of likely translations
        // for the items left untranslated, for review.
        TMergeOptions options;
        options.clearWords.clear();
        options.listChanged = true;
        if (FDialogs->Ask(this,
                          tr("Also write a PO file of suggestions for the items left untranslated: for each one "
                             "whose text is like a translated text of the older file, that translation, marked "
                             "fuzzy for review?"),
                          {tr("&No suggestions"), tr("&Write suggestions…")}, 0) == 1) {
            request.title = tr("Carry translations: save the suggestions (PO) as");
            request.fileName = QFileInfo(*output).absoluteDir().filePath(QFileInfo(*output).completeBaseName() +
                                                                         QStringLiteral("-suggestions.po"));
            const std::optional<QString> suggestions = FDialogs->SaveFile(this, request);
            if (!suggestions)
                return;
            options.suggestions = NativePath(*suggestions);
        }
        FMergeOutput = *output;
        MergeCommand(FState, *this, NativePath(*first), NativePath(*second), NativePath(*output), options);
        DoLog(ToUtf8(tr("The new export with the translations was written to '%1'")
                         .arg(QDir::toNativeSeparators(*output))));
    });
}

void TfrmMain::actExchangeFileClick()
{
    TFileRequest request;
    request.title = tr("Choose the exchange file (written by the export, read by the import)");
    request.fileName = FExchangeFile;
    request.mustExist = false;
    if (const std::optional<QString> file = FDialogs->OpenFile(this, request)) {
        SetExchangeFile(*file);
        DoLog(ToUtf8(tr("Exchange file: %1").arg(QDir::toNativeSeparators(FExchangeFile))));
    }
}

std::optional<TfrmMain::TChosenFile> TfrmMain::ChooseFileToRead(const QString& title)
{
    TFileRequest request;
    request.title = title;
    request.types = TFileTypes::Translation;
    request.fileName = FExchangeFile;
    request.filter = FilterOfFormat(TFormat::Exchange);
    const std::optional<QString> file = FDialogs->OpenFile(this, request);
    if (!file)
        return std::nullopt;
    return TChosenFile{*file, FormatOfChosenFile(*file, request.filter)};
}

void TfrmMain::actOpenForTranslationClick()
{
    if (const std::optional<TChosenFile> chosen = ChooseFileToRead(tr("Open for translation: choose the file")))
        OpenWorkbench(chosen->path);
}

TfrmWorkbench* TfrmMain::OpenWorkbench(const QString& path, const QString& fileName, int id)
{
    TfrmWorkbench* window = nullptr;
    for (auto* open : findChildren<TfrmWorkbench*>(Qt::FindDirectChildrenOnly))
        if (QFileInfo(QString::fromStdString(open->Model().Path())) == QFileInfo(path))
            window = open;
    if (window == nullptr) {
        window = new TfrmWorkbench(*FDialogs, this);
        window->setAttribute(Qt::WA_DeleteOnClose);
        if (!window->OpenFile(path)) {
            delete window;
            return nullptr;
        }
    }
    window->show();
    window->raise();
    window->activateWindow();
    if (!fileName.isEmpty())
        window->GoToItem(fileName, id);
    return window;
}

void TfrmMain::actConvertClick()
{
    RunCommand(TCommand::Convert, [this] {
        const QString translation = FSettings->value(kKeyTranslationFile).toString();
        const QString translationType = FSettings->value(kKeyTranslationType, FilterOfFormat(TFormat::Po)).toString();
        const std::optional<TChosenFile> chosen = ChooseFileToRead(tr("Convert: choose the file to convert"));
        if (!chosen)
            return;
        const QString& input = chosen->path;
        TConvertOptions options;
        options.from = chosen->format;
        // What the messages offer: the window's merge, no command-line
        // options; the choices of those options are asked when met.
        options.words.merge = ToUtf8(tr("Tools > Carry translations into a new export"));
        options.words.takeChanged.clear();
        options.words.skipMissing.clear();
        options.words.clearUntranslated.clear();
        options.words.preferFile.clear();
        options.words.conflicts.clear();
        TThreadQuestion question;
        QStringList buttons;  // of the question asked; set before it is asked
        const auto ask = [&](const QString& text, const QStringList& answers) {
            // On the conversion's thread: the window asks it as it lets events through.
            buttons = answers;
            return question.Ask(ToUtf8(text));
        };
        // The exchange file goes to the translation format chosen last; any
        // other file back into the exchange file, matched by identity.
        TFileRequest out;
        out.title = tr("Convert: save as");
        out.types = TFileTypes::Translation;
        if (options.from == TFormat::Exchange) {
            out.filter = translationType;
            out.fileName = !translation.isEmpty() ? translation
                                                  : QFileInfo(input).absoluteDir().filePath(
                                                        QFileInfo(input).completeBaseName() + QStringLiteral(".po"));
        } else {
            out.filter = FilterOfFormat(TFormat::Exchange);
            out.fileName = FExchangeFile;
        }
        const std::optional<QString> output = FDialogs->SaveFile(this, out);
        if (!output)
            return;
        options.to = FormatOfChosenFile(*output, out.filter);
        // The translation file and its type are remembered, whichever side.
        const bool inputIsTranslation = options.from != TFormat::Exchange;
        if (inputIsTranslation || options.to != TFormat::Exchange) {
            FSettings->setValue(kKeyTranslationFile, inputIsTranslation ? input : *output);
            FSettings->setValue(kKeyTranslationType, FilterOfFormat(inputIsTranslation ? options.from : options.to));
        }
        const std::string inPath = NativePath(input), outPath = NativePath(*output);
        // Into an exchange file, entries of items it does not have and
        // translations of texts their items no longer have are asked about
        // before anything is written.
        const QString inName = QDir::toNativeSeparators(input), outName = QDir::toNativeSeparators(*output);
        options.askSkipMissing = [&](std::size_t count, const std::string& first) {
            const QString text =
                count == 1 ? tr("An entry of '%1' names an item that the exchange file '%2' does not have: %3.")
                                 .arg(inName, outName, FromUtf8(first))
                           : tr("%1 entries of '%2' name items that the exchange file '%3' does not have (the first: %4).")
                                 .arg(count)
                                 .arg(inName, outName, FromUtf8(first));
            return ask(text + QStringLiteral("\n\n") + tr("Leave them out and convert the rest?"),
                       {tr("&Leave them out"), tr("Cancel")});
        };
        options.askTakeChanged = [&](std::size_t count, const std::string& first) {
            const QString text =
                count == 1 ? tr("A translation in '%1' is of a text that its item no longer has, and no other item "
                                "has that text now: %2.")
                                 .arg(inName, FromUtf8(first))
                           : tr("%1 translations in '%2' are of a text that their item no longer has, and no other "
                                "item has that text now (the first: %3).")
                                 .arg(count)
                                 .arg(inName, FromUtf8(first));
            return ask(text + QStringLiteral("\n\n") +
                           tr("Take them as they are (check them afterwards), or leave them out?"),
                       {tr("&Take them as they are"), tr("Leave them &out")});
        };
        // A translation file holding work is replaced only when the user
        // says so, and then kept beside it as a dated copy.
        options.words.replace.clear();
        options.askReplace = [&](std::size_t translations, std::size_t comments) {
            const QString text =
                translations + comments == 0
                    ? tr("'%1' cannot be read, so it may hold translations and comments that a new file would drop.")
                          .arg(outName)
                    : tr("'%1' holds %2 translation(s) and %3 comment(s) that a new file would drop.")
                          .arg(outName)
                          .arg(translations)
                          .arg(comments);
            return ask(text + QStringLiteral("\n\n") +
                           tr("Replace it, keeping the earlier one beside it as a dated .bak copy?"),
                       {tr("&Replace, keeping a copy"), tr("Cancel")});
        };
        DoLog(ToUtf8(tr("Converting '%1' to '%2'…").arg(FromUtf8(inPath), FromUtf8(outPath))));
        RunInBackground([&](TReporter& reporter) {
            const TConvertResult result = ConvertFile(inPath, outPath, options, reporter);
            reporter.Log("");
            reporter.Log(kRule);
            for (const std::string& line : ConvertSummaryLines(result, inPath, outPath, options, "the log"))
                reporter.Log(line);
        }, [&] {
            question.Answer([&](const std::string& text) {
                return FDialogs->Ask(this, FromUtf8(text), buttons, 1) == 0;
            });
        });
    });
}

bool TfrmMain::ChooseGlossary(TCheckOptions& options)
{
    const int answer = FDialogs->Ask(this,
                                     tr("Check the translations against a glossary as well (a CSV or TSV file with "
                                        "the columns term and translation)?"),
                                     {tr("Check"), tr("Choose a glossary…")}, 0);
    if (answer != 1)
        return true;
    TFileRequest request;
    request.title = tr("Check translations: choose the glossary");
    request.types = TFileTypes::Translation;
    request.filter = FilterOfFormat(TFormat::Csv);
    const std::optional<QString> glossary = FDialogs->OpenFile(this, request);
    if (!glossary)
        return false;
    options.glossary = ReadGlossary(NativePath(*glossary));
    return true;
}

void TfrmMain::actCheckClick()
{
    RunCommand(TCommand::Check, [this] {
        const std::optional<TChosenFile> file = ChooseFileToRead(tr("Check translations: choose the file"));
        if (!file)
            return;
        const TFormat format = file->format;
        const std::string path = NativePath(file->path);
        TCheckOptions options;
        if (!ChooseGlossary(options))
            return;
        QStringList findings;
        TCheckSummary summary;
        RunInBackground([&](TReporter& reporter) {
            // The same work as the command line's check: every unit as it
            // is read, the findings once the whole file has been read.
            TChecker checker(path, options);
            ReadUnits(path, format, reporter, [&](const TUnit& unit) { checker.Add(unit); });
            summary = checker.Finish(
                [&](std::string_view line) {
                    findings << QString::fromUtf8(line.data(), static_cast<qsizetype>(line.size()));
                },
                [&](const TUnitSink& sink) { ReadUnits(path, format, reporter, sink); });
        });
        const QString summaryLine = FromUtf8(CheckSummaryLine(summary, path));
        const QString missing = FromUtf8(MissingGlyphsLine(summary));
        DoLog("");
        DoLog(kRule);
        DoLog(ToUtf8(summaryLine));
        if (!missing.isEmpty())
            DoLog(ToUtf8(missing));
        auto* window = new TfrmCheck(*FDialogs, file->path, findings, summaryLine, missing, this);
        connect(window, &TfrmCheck::OpenItem, this,
                [this](const QString& path, const QString& name, int id) { OpenWorkbench(path, name, id); });
        window->setWindowFlag(Qt::Window);
        window->show();
    });
}

void TfrmMain::actStatsClick()
{
    RunCommand(TCommand::Stats, [this] {
        const std::optional<TChosenFile> file = ChooseFileToRead(tr("Statistics: choose the file"));
        if (!file)
            return;
        const TFormat format = file->format;
        const std::string path = NativePath(file->path);
        TStatsCounter counter;
        RunInBackground([&](TReporter& reporter) {
            ReadUnits(path, format, reporter, [&](const TUnit& unit) { counter.Add(unit); });
        });
        DoLog("");
        DoLog(kRule);
        DoLog(ToUtf8(tr("Statistics of '%1':").arg(FromUtf8(path))));
        std::string text = FormatStats(counter.Stats(), false);
        while (!text.empty() && text.back() == '\n')
            text.pop_back();
        DoLog(text);
        auto* window = new TfrmStats(file->path, counter.Stats(), this);
        connect(window, &TfrmStats::OpenDataFile, this, [this](const QString& path, const QString& name) {
            if (TfrmWorkbench* workbench = OpenWorkbench(path))
                workbench->ShowDataFile(name);
        });
        window->setWindowFlag(Qt::Window);
        window->show();
    });
}

void TfrmMain::actGuideClick()
{
    FDialogs->ShowInformation(
        this, tr("The round of a translation:\n\n"
                 "1. File ▸ Export to XML: choose the folder with the extracted data files; every text goes to the "
                 "exchange file (the status line names it; File ▸ Exchange file… chooses another).\n"
                 "2. Tools ▸ Convert…: the exchange file to PO, XLIFF, CSV or TSV for your editor or spreadsheet, "
                 "and the translated file back into the exchange file.\n"
                 "3. Tools ▸ Check translations… and Tools ▸ Statistics…: what a translation lost or changed, and "
                 "how much is done.\n"
                 "4. File ▸ Try the import (dry run)…: what the import would change, with nothing written.\n"
                 "5. File ▸ Import from XML: the data files get their translations.\n\n"
                 "After a game update: export the new data to a new file and use Tools ▸ Carry translations into a "
                 "new export… (the \"translate\" button) to bring the translations over."));
}

void TfrmMain::btnAboutClick()
{
    RunCommand(TCommand::None, [this] {
        TfrmAbout about(TAuthorDetails::FromBuild(), this);
        about.exec();
    });
}

}  // namespace glossmith
