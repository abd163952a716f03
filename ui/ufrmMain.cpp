// SPDX-License-Identifier: MIT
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
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QTextBlock>
#include <algorithm>
#include <cstring>
#include <utility>

#include "batch/command_table.h"
#include "batch/dryrun.h"
#include "batch/export.h"
#include "batch/import.h"
#include "batch/merge.h"
#include "batch/tool_reports.h"
#include "support/errors.h"
#include "ui/background.h"
#include "ui/placement.h"
#include "ui/text.h"
#include "ui/ufrmAbout.h"
#include "ui/ufrmCheck.h"
#include "ui/ufrmStats.h"
#include "ui/ufrmWorkbench.h"

namespace glossmith {

namespace {

// Bits that are combined with |, which is why TPlace keeps them as an int.
enum TAnchor { akLeft = 1, akTop = 2, akRight = 4, akBottom = 8 };

// A control's place in the layout: where it sits in the client area above,
// and which edges of the window it follows when the window changes size.
struct TPlace {
    // In pixels of pnlClient, below the menu bar, for a panel of exactly kClientSize; ApplyAnchors
    // adds the difference.
    QRect rect;
    // A set of TAnchor bits. ApplyAnchors never moves a left or top edge unless the opposite edge
    // is anchored and this one is not.
    int anchors;
};

// The least room of the client area: the buttons need 510 pixels across,
// the rows under the log 130 down (on a screen too small for the layout).
constexpr QSize kLeastClientSize{510, 39 + 60 + 69};

// Tahoma 8 pt (11 pixels high) where it exists, else the platform's sans-serif.
QFont WindowFont()
{
    // The font list can only be asked for once the application object exists, so this runs from
    // the constructor and not as a static value.
    QFont font = QFontDatabase::families().contains(QStringLiteral("Tahoma"))
                     ? QFont(QStringLiteral("Tahoma"))
                     : QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setStyleHint(QFont::SansSerif);
    // Pixels rather than points, because the places in ApplyAnchors are pixels too: a point size
    // would grow with the screen's resolution and no longer fit the fixed buttons.
    font.setPixelSize(11);
    return font;
}





}  // namespace

QString ApplicationTitle()
{
    return TfrmMain::tr("South Park™: The Stick of Truth™ PS3 Glossmith");
}

TfrmMain::TfrmMain(std::unique_ptr<TDialogs> dialogs, QWidget* parent)
    : TfrmMain(std::move(dialogs), [](const TReportSurface& surface) { return std::make_unique<TMainReporter>(surface); },
               parent)
{
}

TfrmMain::TfrmMain(std::unique_ptr<TDialogs> dialogs, const TReporterMaker& makeReporter, QWidget* parent)
    : QWidget(parent, Qt::Window),
      FDialogs(std::move(dialogs)),
      FOpenFileName(QString::fromLatin1(kExportFileName)),
      FSaveFileName(QString::fromLatin1(kTranslatedFileName))
{
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(ApplicationTitle());
    setAccessibleName(ApplicationTitle());
    setFont(WindowFont());

    // The exchange file: the one chosen last, else the default (beside the
    // user's documents on Windows, the current folder elsewhere).
    FExchangeFile = FSettings.ExchangeFile();

    CreateControls();
    CreateMenus();
    FReporter = makeReporter({memLog, lblFileName, ProgressBar, ProgressBarTotal,
                              [this](bool enabled) { EnableButtons(enabled); }});
    FRunner = std::make_unique<TCommandRunner>(*this, *FDialogs, *FReporter);

    const int menuHeight = mnuMain->sizeHint().height();
    setMinimumSize(kClientSize.width(), kClientSize.height() + menuHeight);
    resize(FSettings.Size().value_or(minimumSize()).expandedTo(minimumSize()));
    ApplyAnchors();
    ShowIdleStatus();

    if (const std::optional<QPoint> saved = FSettings.Position()) {
        const QScreen* screen = QGuiApplication::screenAt(*saved);
        if (screen && screen->availableGeometry().contains(QRect(*saved, size())))
            move(*saved);
    }
}

// Defined here, where the types held by the unique_ptr members are complete, as their deletion
// needs.
TfrmMain::~TfrmMain() = default;

void TfrmMain::CreateControls()
{
    mnuMain = new QMenuBar(this);
    mnuMain->setObjectName(QStringLiteral("mnuMain"));
    mnuMain->setAccessibleName(tr("Menu bar"));
    pnlClient = new QWidget(this);
    pnlClient->setObjectName(QStringLiteral("pnlClient"));

    const auto button = [this](const char* name, const QString& caption, const QString& description) {
        auto* b = new QPushButton(caption, pnlClient);
        b->setObjectName(QString::fromLatin1(name));
        QString accessible = caption;
        b->setAccessibleName(accessible.remove(QLatin1Char('&')));
        b->setAccessibleDescription(description);
        // Enter and keypad Enter press the focused button, as Space does.
        b->setAutoDefault(true);
        return b;
    };
    btnDAT = button("btnDAT", tr("&export to xml"), tr("Export every text of the game's data files to the exchange file"));
    btnXML = button("btnXML", tr("&import from xml"), tr("Rebuild the game's data files from the exchange file"));
    btnAbout = button("btnAbout", tr("&About"), tr("The program's version and licences"));
    btnTranslate = button("btnTranslate", tr("t&ranslate"),
                          tr("Carry the translations of an older exchange file into a new export"));
    btnTranslate->setToolTip(btnTranslate->accessibleDescription());

    memLog = new QPlainTextEdit(pnlClient);
    memLog->setObjectName(QStringLiteral("memLog"));
    memLog->setAccessibleName(tr("Log"));
    memLog->setAccessibleDescription(tr("What the commands did, one line each"));
    memLog->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    memLog->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memLog->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // A tab stop, so that the log can be read and copied by keyboard; Tab
    // inside it types nothing, and Ctrl+Tab leaves it as well.
    memLog->setFocusPolicy(Qt::StrongFocus);
    memLog->setTabChangesFocus(true);
    memLog->installEventFilter(this);
    memLog->viewport()->installEventFilter(this);  // a double-click on a place opens its item

    const auto progressBar = [this](const char* name, const QString& accessible) {
        auto* p = new QProgressBar(pnlClient);
        p->setObjectName(QString::fromLatin1(name));
        p->setAccessibleName(accessible);
        p->setRange(0, 100);
        p->setValue(0);
        p->setTextVisible(false);
        return p;
    };
    ProgressBar = progressBar("ProgressBar", tr("Progress of the file at hand"));
    ProgressBarTotal = progressBar("ProgressBarTotal", tr("Progress of the whole command"));

    lblFileName = new QLabel(pnlClient);
    lblFileName->setObjectName(QStringLiteral("lblFileName"));
    lblFileName->setAccessibleName(tr("Status"));
    lblFileName->setTextFormat(Qt::PlainText);

    setTabOrder(btnDAT, btnXML);
    setTabOrder(btnXML, btnTranslate);
    setTabOrder(btnTranslate, btnAbout);
    setTabOrder(btnAbout, memLog);

    connect(btnDAT, &QPushButton::clicked, this, &TfrmMain::btnDATClick);
    connect(btnXML, &QPushButton::clicked, this, &TfrmMain::btnXMLClick);
    connect(btnTranslate, &QPushButton::clicked, this, &TfrmMain::btnTranslateClick);
    connect(btnAbout, &QPushButton::clicked, this, &TfrmMain::btnAboutClick);
}

void TfrmMain::CreateMenus()
{
    // The menus: every command of the command line, and the exchange file.
    const auto action = [this](QMenu* menu, const char* name, const QString& caption, void (TfrmMain::*slot)()) {
        QAction* a = menu->addAction(caption);
        a->setObjectName(QString::fromLatin1(name));
        // Queued, so that the menu has closed before a command's dialogs open.
        connect(a, &QAction::triggered, this, slot, Qt::QueuedConnection);
        return a;
    };
    const auto menu = [this](const char* name, const QString& title) {
        QMenu* m = mnuMain->addMenu(title);
        m->setObjectName(QString::fromLatin1(name));
        QString accessible = title;
        m->setAccessibleName(accessible.remove(QLatin1Char('&')));
        return m;
    };
    mnuFile = menu("mnuFile", tr("&File"));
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
    mnuTools = menu("mnuTools", tr("&Tools"));
    actConvert = action(mnuTools, "actConvert", tr("&Convert…"), &TfrmMain::actConvertClick);
    actCheck = action(mnuTools, "actCheck", tr("Check &translations…"), &TfrmMain::actCheckClick);
    actStats = action(mnuTools, "actStats", tr("&Statistics…"), &TfrmMain::actStatsClick);
    actMerge = action(mnuTools, "actMerge", tr("Carry translations into a new &export…"), &TfrmMain::btnTranslateClick);
    mnuHelp = menu("mnuHelp", tr("&Help"));
    actGuide = action(mnuHelp, "actGuide", tr("&Quick guide"), &TfrmMain::actGuideClick);
    actAbout = action(mnuHelp, "actAbout", tr("&About"), &TfrmMain::btnAboutClick);
}

// Places the menu bar, the panel and the controls from the present size alone, starting from the
// design rectangles each time. Rounding or repeated resizes therefore cannot add up, and it may be
// called as often as needed.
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
    // How far the panel is from its design size, negative when it is smaller. With dy = -100 the
    // log, anchored at top and bottom, shrinks from 260 to 160 pixels; ProgressBar, anchored only
    // at the bottom, moves from 305 to 205 and keeps its 18; the buttons, anchored at the top,
    // stay.
    const int dx = pnlClient->width() - kClientSize.width();
    const int dy = pnlClient->height() - kClientSize.height();
    for (const auto& [widget, place] : places) {
        // A copy, because the table must keep the design values.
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
    // takes what there is: the log gives up its room first.
    const QSize available = AvailableClientSize(this);
    const int menuHeight = mnuMain->sizeHint().height();
    const QSize least = kLeastClientSize + QSize(0, menuHeight);
    const QSize layout = kClientSize + QSize(0, menuHeight);
    setMinimumSize(layout.boundedTo(available).expandedTo(least));
    const QSize fitted = size().boundedTo(available).expandedTo(minimumSize());
    if (fitted != size())
        resize(fitted);
}

void TfrmMain::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    ApplyAnchors();
    FReporter->ShowStatus();
    // The size the user gave it, for the next start; not a maximised or
    // full-screen window's.
    if (FPlaced && isVisible() && !(windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)))
        FSettings.SetSize(size());
}

// Sizes and places the window on the first showing only; a later one, after being hidden or
// minimized, leaves it where the user put it.
void TfrmMain::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (FPlaced)
        return;
    // Set before the placing, and also what lets moveEvent start saving: the move() in the
    // constructor must not be written back as a position chosen by the user.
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
    if (FPlaced && isVisible() && !(windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)))
        FSettings.SetPosition(frameGeometry().topLeft());
}

namespace {

// The place of an item that a log line names at column (or, when none is
// there, the first it names): "export.xml:15 text\\dialog.std:0",
// "fr.po:24: item a.std:0", "fr.csv: row 3 (line 4) a.std:1".
bool ItemPlaceAt(const QString& line, int column, QString& file, QString& name, int& id)
{
    static const QRegularExpression kPlace(QStringLiteral(
        R"(([^\s,'"]+?\.(?:xml|po|pot|xlf|xliff|csv|tsv|txt))(?::\d+|: row \d+ \(line \d+\)):?\s(?:item\s)?([^\s,'"]+):(-?\d+))"),
        QRegularExpression::CaseInsensitiveOption);
    bool found = false;
    for (auto it = kPlace.globalMatch(line); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        if (!found || (column >= m.capturedStart() && column <= m.capturedEnd())) {
            file = m.captured(1);
            name = m.captured(2);
            id = m.captured(3).toInt();
            found = true;
        }
        if (column >= m.capturedStart() && column <= m.capturedEnd())
            break;
    }
    return found;
}

}  // namespace

bool TfrmMain::eventFilter(QObject* watched, QEvent* event)
{
    // A double-click on a line that names an item's place opens the file in
    // the workbench at that item.
    if (watched == memLog->viewport() && event->type() == QEvent::MouseButtonDblClick) {
        const QTextCursor cursor = memLog->cursorForPosition(static_cast<QMouseEvent*>(event)->position().toPoint());
        QString file, name;
        int id = 0;
        if (ItemPlaceAt(cursor.block().text(), cursor.positionInBlock(), file, name, id) && QFileInfo(file).isFile()) {
            OpenWorkbench(QFileInfo(file).absoluteFilePath(), name, id);
            return true;
        }
    }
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
    if (!FReporter->Busy()) {
        QWidget::closeEvent(event);
        return;
    }
    // The close box stays usable during a command, but the work must not go
    // on behind a hidden window.
    event->ignore();
    FRunner->AskToStop();
}

// Keeps a second command from starting inside the first, since Refresh processes clicks while one
// runs. actExit is left out on purpose of the list: like the close box it stays usable and leads
// to the question in closeEvent.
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

void TfrmMain::Log(const QString& line)
{
    FReporter->Log(ToUtf8(line));
}

// ---- paths ----

std::optional<QString> TfrmMain::PickRoot(const QString& title)
{
    std::optional<QString> root = FDialogs->PickFolder(this, title, FSettings.LastRoot());
    if (root) {
        FSettings.SetLastRoot(*root);
        FReporter->SetRoot(QDir::toNativeSeparators(*root));
    }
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
    FSettings.SetExchangeFile(FExchangeFile);
    ShowIdleStatus();
}

void TfrmMain::ShowIdleStatus()
{
    FReporter->SetIdleStatus(tr("Exchange file: %1").arg(QDir::toNativeSeparators(FExchangeFile)));
}

// True means that FExchangeFile names an existing file or the one just picked; on false the caller
// ends quietly, because the user has cancelled. Ask returns the index of the button, so 0 is the
// first one.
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
    // A new path is kept for good, not only for this command: SetExchangeFile writes it to the
    // settings.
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
    // The default exchange file's own folder (Documents\Glossmith) is made
    // when first needed; a folder the user chose must be there.
    if (QFileInfo(FExchangeFile).absoluteFilePath() == QFileInfo(DefaultExchangeFile()).absoluteFilePath())
        QDir().mkpath(QFileInfo(FExchangeFile).absolutePath());
    CheckCanWriteIn(NativePath(FExchangeFile));
}

void TfrmMain::ReportFailedFiles(TCommand command, const TFolderResult& result)
{
    if (result.failed == 0)
        return;
    QStringList files;
    for (const std::string& file : result.failedFiles)
        files << FromUtf8(file);
    // The command's words; the export's name the exchange file left short.
    const char* failed = CommandRow(command).windowFailed;
    QString head = tr(failed, "", int(result.failed));
    if (std::strstr(failed, "%1") != nullptr)
        head = head.arg(QDir::toNativeSeparators(FExchangeFile));
    Log(head);
    for (const QString& file : files)
        Log(QStringLiteral("  ") + file);
    FDialogs->ShowWarning(this, head + QStringLiteral("\n\n") + files.join(QLatin1Char('\n')) +
                                    QStringLiteral("\n\n") + tr("The log above says why."));
}

// ---- commands ----

void TfrmMain::btnDATClick()
{
    FRunner->Run(TCommand::Export, [this]() -> TWorkEnd {
        FRunner->SetSubject(FromUtf8(CoreExchangeFile()));
        // Said before the folder is chosen, and before a game is read.
        CheckExchangeFolder();
        // Translations are never dropped without asking.
        TExportOptions options;
        std::size_t translated = 0;
        try {
            // A whole game's file takes a second or more to count.
            const std::string file = CoreExchangeFile();
            if (FRunner->WaitFor([&](TReporter& events) { translated = CountTranslations(file, &events); }) ==
                TWorkEnd::Stopped)
                return TWorkEnd::Stopped;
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
                return TWorkEnd::Done;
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
                return TWorkEnd::Done;
            options.existing = answer == 0 ? TExistingTranslations::Carry : TExistingTranslations::Replace;
        }
        const std::optional<QString> root = PickRoot(tr("Export: choose the folder with the extracted data files"));
        if (!root)
            return TWorkEnd::Done;
        const TFolderResult result = ExportCommand(FState, *FReporter, NativePath(*root), CoreExchangeFile(), options);
        if (result.stopped)
            return TWorkEnd::Stopped;
        ReportFailedFiles(TCommand::Export, result);
        return TWorkEnd::Done;
    });
}

void TfrmMain::btnXMLClick()
{
    FRunner->Run(TCommand::Import, [this]() -> TWorkEnd {
        if (!EnsureExchangeFile())
            return TWorkEnd::Done;
        const std::optional<QString> root = PickRoot(tr("Import: choose the folder with the extracted data files"));
        if (!root)
            return TWorkEnd::Done;
        const TFolderResult result = ImportCommand(FState, *FReporter, NativePath(*root), CoreExchangeFile());
        if (result.stopped)
            return TWorkEnd::Stopped;
        ReportFailedFiles(TCommand::Import, result);
        // The window has no --use-fuzzy: what is not final stays out of the game.
        if (result.leftForReview > 0)
            Log(tr("%n translation(s) marked needs-review were not written: the window imports only final "
                   "translations (as glossmith-cli import does without --use-fuzzy)",
                   "", int(result.leftForReview)));
        return TWorkEnd::Done;
    });
}

void TfrmMain::actDryRunClick()
{
    FRunner->Run(TCommand::DryRun, [this]() -> TWorkEnd {
        if (!EnsureExchangeFile())
            return TWorkEnd::Done;
        const std::optional<QString> root =
            PickRoot(tr("Dry run: choose the folder with the extracted data files"));
        if (!root)
            return TWorkEnd::Done;
        return ImportDryRunCommand(FState, *FReporter, NativePath(*root), CoreExchangeFile()).stopped
                   ? TWorkEnd::Stopped
                   : TWorkEnd::Done;
    });
}

void TfrmMain::btnTranslateClick()
{
    FRunner->Run(TCommand::Merge, [this]() -> TWorkEnd {
        TFileRequest request;
        request.title = tr("Carry translations: choose the new export");
        request.fileName = FOpenFileName;
        const std::optional<QString> first = FDialogs->OpenFile(this, request);
        if (!first)
            return TWorkEnd::Done;
        FOpenFileName = *first;
        request.title = tr("Carry translations: choose the older, translated exchange file");
        request.fileName = FOpenFileName;
        const std::optional<QString> second = FDialogs->OpenFile(this, request);
        if (!second)
            return TWorkEnd::Done;
        FOpenFileName = *second;
        request.title = tr("Carry translations: save the new export with the translations as");
        request.fileName = FSaveFileName;
        const std::optional<QString> output = FDialogs->SaveFile(this, request);
        if (!output)
            return TWorkEnd::Done;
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
                return TWorkEnd::Done;
            options.suggestions = NativePath(*suggestions);
        }
        FRunner->SetSubject(QDir::toNativeSeparators(*output));
        if (MergeCommand(FState, *FReporter, NativePath(*first), NativePath(*second), NativePath(*output), options)
                .stopped)
            return TWorkEnd::Stopped;
        Log(tr("The new export with the translations was written to '%1'").arg(QDir::toNativeSeparators(*output)));
        return TWorkEnd::Done;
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
        Log(tr("Exchange file: %1").arg(QDir::toNativeSeparators(FExchangeFile)));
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
    TFormat format;
    if (!FormatToRead(*file, request.filter, format))
        throw TError(NativePath(*file) + ": " + ToUtf8(NoFormatHint()));
    return TChosenFile{*file, format};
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

// Only a message, so it needs no RunCommand; the menu entry is still disabled while a command
// runs.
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
    FRunner->Run(TCommand::None, [this]() -> TWorkEnd {
        TfrmAbout about(TAuthorDetails::FromBuild(), this);
        about.exec();
        return TWorkEnd::Done;
    });
}

}  // namespace glossmith
