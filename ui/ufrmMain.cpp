#include "ui/ufrmMain.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFontDatabase>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTextCursor>
#include <algorithm>
#include <climits>
#include <exception>
#include <utility>

#include "ui/placement.h"
#include "ui/ufrmAbout.h"

namespace glossmith {

namespace {

// The client area the controls' positions are given for.
constexpr QSize kClientSize(524, 368);

enum TAnchor { akLeft = 1, akTop = 2, akRight = 4, akBottom = 8 };

// A control's place in the layout: where it sits in the client area above,
// and which edges of the window it follows when the window changes size.
struct TPlace {
    QRect rect;
    int anchors;
};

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

}  // namespace

QString ApplicationTitle()
{
    return TfrmMain::tr("South Park™: The Stick of Truth™ PS3 Glossmith");
}

TfrmMain::TfrmMain(std::unique_ptr<TDialogs> dialogs, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint),
      FDialogs(std::move(dialogs)),
      FOpenFileName(QString::fromLatin1(kExportFileName)),
      FSaveFileName(QString::fromLatin1(kTranslatedFileName))
{
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(ApplicationTitle());
    setFont(WindowFont());

    const auto button = [this](const char* name, const QString& caption) {
        auto* b = new QPushButton(caption, this);
        b->setObjectName(QString::fromLatin1(name));
        // Enter and keypad Enter press the focused button, as Space does.
        b->setAutoDefault(true);
        return b;
    };
    btnDAT = button("btnDAT", tr("export to xml"));
    btnXML = button("btnXML", tr("import from xml"));
    btnAbout = button("btnAbout", tr("About"));
    btnTranslate = button("btnTranslate", tr("translate"));
    btnTranslate->setVisible(false);

    memLog = new QPlainTextEdit(this);
    memLog->setObjectName(QStringLiteral("memLog"));
    memLog->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    memLog->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memLog->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memLog->setFocusPolicy(Qt::ClickFocus);  // editable, but no tab stop
    memLog->setTabChangesFocus(true);  // and Tab leaves it rather than typing a tab

    const auto progressBar = [this](const char* name) {
        auto* p = new QProgressBar(this);
        p->setObjectName(QString::fromLatin1(name));
        p->setRange(0, 100);
        p->setValue(0);
        p->setTextVisible(false);
        return p;
    };
    ProgressBar = progressBar("ProgressBar");
    ProgressBarTotal = progressBar("ProgressBarTotal");
    FItemBar.widget = ProgressBar;
    FFileBar.widget = ProgressBarTotal;

    lblFileName = new QLabel(this);
    lblFileName->setObjectName(QStringLiteral("lblFileName"));
    lblFileName->setTextFormat(Qt::PlainText);

    setTabOrder(btnDAT, btnXML);
    setTabOrder(btnXML, btnAbout);
    setTabOrder(btnAbout, btnTranslate);

    connect(btnDAT, &QPushButton::clicked, this, &TfrmMain::btnDATClick);
    connect(btnXML, &QPushButton::clicked, this, &TfrmMain::btnXMLClick);
    connect(btnTranslate, &QPushButton::clicked, this, &TfrmMain::btnTranslateClick);
    connect(btnAbout, &QPushButton::clicked, this, &TfrmMain::btnAboutClick);

    setFixedSize(kClientSize);
    ApplyAnchors();
}

TfrmMain::~TfrmMain() = default;

void TfrmMain::ApplyAnchors()
{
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
    const int dx = width() - kClientSize.width();
    const int dy = height() - kClientSize.height();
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

void TfrmMain::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    ApplyAnchors();
    ShowStatus();
}

void TfrmMain::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!FPlaced) {
        FPlaced = true;
        CentreWindow(this, nullptr);
    }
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
                   .arg(QString::fromLatin1(kExportFileName));
        break;
    case TCommand::Import:
        text = tr("An import is running.\n\nStop it after the current file and close the window? "
                  "No data file will be changed.");
        break;
    case TCommand::Merge:
    case TCommand::None:
        text = tr("A merge is running.\n\nStop it and close the window? '%1' will not be written.")
                   .arg(QDir::toNativeSeparators(FMergeOutput));
        break;
    }
    if (FDialogs->AskStop(this, text) && FBusy)
        FStopRequested = true;
}

void TfrmMain::EnableButtons(bool enabled)
{
    btnDAT->setEnabled(enabled);
    btnXML->setEnabled(enabled);
    btnTranslate->setEnabled(enabled);
    btnAbout->setEnabled(enabled);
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
    FWarnings << FromUtf8(line);
}

void TfrmMain::DoSetStatus(const std::string& text)
{
    FStatus = FromUtf8(text);
    ShowStatus();
}

void TfrmMain::ShowStatus()
{
    // A path longer than the label loses its middle, not the file name at
    // its end; the tooltip has it whole.
    const QString shown = lblFileName->fontMetrics().elidedText(FStatus, Qt::ElideMiddle, lblFileName->width());
    lblFileName->setText(shown);
    lblFileName->setToolTip(shown == FStatus ? QString() : FStatus);
}

void TfrmMain::ShowBar(const TBar& bar)
{
    // QProgressBar counts in int and shows a busy animation for an empty
    // range; scale large ranges down and show an empty range as an empty bar.
    const long long max = std::max(bar.max, 1LL);
    const long long position = std::clamp(bar.position, 0LL, max);
    const int widgetMax = static_cast<int>(std::min<long long>(max, INT_MAX));
    const int value = max > INT_MAX ? static_cast<int>(static_cast<double>(position) / static_cast<double>(max) * widgetMax)
                                    : static_cast<int>(position);
    if (bar.widget->maximum() != widgetMax)
        bar.widget->setRange(0, widgetMax);
    if (bar.widget->value() != value)
        bar.widget->setValue(value);
}

void TfrmMain::RefreshBars()
{
    ShowBar(FItemBar);
    ShowBar(FFileBar);
}

void TfrmMain::DoSetMax(TProgress bar, long long max)
{
    TBar& b = Bar(bar);
    b.max = max;
    b.position = std::min(b.position, max);
    ShowBar(b);
}

void TfrmMain::DoSetPosition(TProgress bar, long long position)
{
    TBar& b = Bar(bar);
    b.position = std::clamp(position, 0LL, b.max);
    ShowBar(b);
}

void TfrmMain::DoStep(TProgress bar)
{
    TBar& b = Bar(bar);
    if (b.position < b.max)
        ++b.position;
    // The core lets events through only between files, but one data file's
    // entries can take a while: the bars follow the steps at the same pace.
    Refresh();
}

void TfrmMain::Refresh()
{
    const auto now = std::chrono::steady_clock::now();
    if (now - FLastRefresh < kRefreshInterval)
        return;
    RefreshBars();
    QCoreApplication::processEvents();
    // Measured after the events, so that slow painting cannot take all the time.
    FLastRefresh = std::chrono::steady_clock::now();
}

void TfrmMain::DoProcessEvents()
{
    // Only here, between two files or items, does a stop take effect: never
    // in the middle of a data file.
    if (FStopRequested)
        throw TStopRequest{};
    Refresh();
    if (FStopRequested)
        throw TStopRequest{};
}

void TfrmMain::DoSetBusy(bool busy)
{
    FBusy = busy;
    if (busy) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        EnableButtons(false);
    } else {
        RefreshBars();
        EnableButtons(true);
        QApplication::restoreOverrideCursor();
    }
}

// ---- commands ----

template <typename F>
void TfrmMain::RunCommand(TCommand command, F&& work)
{
    FCommand = command;
    FStopRequested = false;
    FWarnings.clear();
    bool stopped = false;
    try {
        work();
        if (!FWarnings.isEmpty())
            FDialogs->ShowInformation(this, tr("The command finished with warnings:") + QStringLiteral("\n\n") +
                                                FWarnings.join(QStringLiteral("\n\n")));
    } catch (const TStopRequest&) {
        stopped = true;
    } catch (const std::exception& e) {
        FDialogs->ShowError(this, FromUtf8(e.what()));
    } catch (...) {
        FDialogs->ShowError(this, tr("The command ended with an unknown error."));
    }
    FCommand = TCommand::None;
    // A stop asked for while the last file was done, too late to throw:
    // the command has ended anyway, so the window closes as asked.
    const bool close = std::exchange(FStopRequested, false);
    if (stopped) {
        QString line;
        switch (command) {
        case TCommand::Export:
            line = tr("Export stopped by the user; '%1' was not written.").arg(QString::fromLatin1(kExportFileName));
            break;
        case TCommand::Import:
            line = tr("Import stopped by the user; no data file was changed.");
            break;
        case TCommand::Merge:
        case TCommand::None:
            line = tr("Merge stopped by the user; '%1' was not written.").arg(QDir::toNativeSeparators(FMergeOutput));
            break;
        }
        DoLog("");
        DoLog(kRule);
        DoLog(ToUtf8(line));
    }
    if (stopped || close)
        QWidget::close();
}

void TfrmMain::btnDATClick()
{
    RunCommand(TCommand::Export, [this] {
        const std::optional<QString> root = FDialogs->PickFolder(this, tr("Select ROOT folder with extracted data files..."));
        if (!root)
            return;
        ExportCommand(FState, *this, NativePath(*root));
    });
}

void TfrmMain::btnXMLClick()
{
    RunCommand(TCommand::Import, [this] {
        const std::optional<QString> root = FDialogs->PickFolder(this, tr("Select ROOT folder with extracted data files..."));
        if (!root)
            return;
        ImportCommand(FState, *this, NativePath(*root));
    });
}

void TfrmMain::btnTranslateClick()
{
    RunCommand(TCommand::Merge, [this] {
        const std::optional<QString> first = FDialogs->OpenFile(this, FOpenFileName);
        if (!first)
            return;
        FOpenFileName = *first;
        const std::optional<QString> second = FDialogs->OpenFile(this, FOpenFileName);
        if (!second)
            return;
        FOpenFileName = *second;
        const std::optional<QString> output = FDialogs->SaveFile(this, FSaveFileName);
        if (!output)
            return;
        FSaveFileName = *output;
        FMergeOutput = *output;
        MergeCommand(FState, *this, NativePath(*first), NativePath(*second), NativePath(*output));
    });
}

void TfrmMain::btnAboutClick()
{
    RunCommand(TCommand::None, [this] {
        TfrmAbout about(TAuthorDetails::FromBuild(), this);
        about.exec();
    });
}

}  // namespace glossmith
