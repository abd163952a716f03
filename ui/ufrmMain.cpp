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

#include "batch/check.h"
#include "batch/check_glossary.h"
#include "batch/command_table.h"
#include "batch/convert_report.h"
#include "batch/convert.h"
#include "batch/dryrun.h"
#include "batch/export.h"
#include "batch/import.h"
#include "batch/merge.h"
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

// The least room of the client area: the buttons need 510 pixels across,
// the rows under the log 130 down (on a screen too small for the layout).
constexpr QSize kLeastClientSize{510, 39 + 60 + 69};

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

namespace {

// The question about translations of texts their items no longer have:
// the entries with both texts, and why a spreadsheet's file may hold them.
QString ChangedTextsQuestion(const QString& inName, std::size_t count,
                             const std::vector<TConvertOptions::TChangedText>& first)
{
    QString text = count == 1 ? TfrmMain::tr("A translation in '%1' is of a text that its item no longer has, and no "
                                             "other item has that text now:")
                                    .arg(inName)
                              : TfrmMain::tr("%1 translations in '%2' are of a text that their item no longer has, and "
                                             "no other item has that text now:")
                                    .arg(count)
                                    .arg(inName);
    QStringList lines;
    for (const TConvertOptions::TChangedText& entry : first)
        lines << TfrmMain::tr("%1: the text is now %2, the translation %3 is of %4")
                     .arg(FromUtf8(entry.place), FromUtf8(QuoteText(entry.text)), FromUtf8(QuoteText(entry.translation)),
                          FromUtf8(QuoteText(entry.oldText)));
    if (count > first.size())
        lines << TfrmMain::tr("and %1 more (see the log)").arg(count - first.size());
    return text + QStringLiteral("\n\n") + lines.join(QLatin1Char('\n')) + QStringLiteral("\n\n") +
           TfrmMain::tr("A spreadsheet may have converted such cells when the file was saved (a formula to its "
                        "result, \"007\" to 7, \"1/2\" to a date); a game update may have changed the texts.") +
           QStringLiteral("\n\n") + TfrmMain::tr("Take them as they are (check them afterwards), or leave them out?");
}

}  // namespace

void TfrmMain::actConvertClick()
{
    FRunner->Run(TCommand::Convert, [this]() -> TWorkEnd {
        const QString translation = FSettings.TranslationFile();
        const QString translationType = FSettings.TranslationType(FilterOfFormat(TFormat::Po));
        const std::optional<TChosenFile> chosen = ChooseFileToRead(tr("Convert: choose the file to convert"));
        if (!chosen)
            return TWorkEnd::Done;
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
        QStringList buttons;  // of the question asked, the first the default; set before it is asked
        int yes = 0;          // the answer that the question's true stands for
        int escape = 1;
        const auto ask = [&](const QString& text, const QStringList& answers, int trueAnswer, int escapeAnswer) {
            // On the conversion's thread: the window asks it as it lets events through.
            buttons = answers;
            yes = trueAnswer;
            escape = escapeAnswer;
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
        std::optional<QString> output = FDialogs->SaveFile(this, out);
        if (!output)
            return TWorkEnd::Done;
        // The format the name typed says; the type chosen only for a name
        // that says none, which then gets the type's extension.
        const QString typed = *output;
        if (!FormatToWrite(*output, out.filter, options.to))
            throw TError(NativePath(*output) + ": " + ToUtf8(NoFormatHint()));
        if (SameFile(NativePath(*output), NativePath(input)))
            throw TError(NativePath(input) + ": " + ToUtf8(tr("a file cannot be converted into itself; choose "
                                                                 "another file to write")));
        // The dialog asked about the name typed, not about the one with the
        // extension added.
        if (*output != typed && QFileInfo::exists(*output) &&
            FDialogs->Ask(this, tr("'%1' already exists.\n\nReplace it?").arg(QDir::toNativeSeparators(*output)),
                          {tr("Cancel"), tr("&Replace")}, 0) != 1)
            return TWorkEnd::Done;
        // The translation file and its type are remembered, whichever side.
        const bool inputIsTranslation = options.from != TFormat::Exchange;
        if (inputIsTranslation || options.to != TFormat::Exchange)
            FSettings.SetTranslationFile(inputIsTranslation ? input : *output,
                                         FilterOfFormat(inputIsTranslation ? options.from : options.to));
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
                       {tr("&Leave them out"), tr("Cancel")}, 0, 1);
        };
        // Leaving them out is the default: Enter must not put a
        // spreadsheet's conversions into the translations.
        options.askTakeChangedTexts = [&](std::size_t count, const std::vector<TConvertOptions::TChangedText>& first) {
            return ask(ChangedTextsQuestion(inName, count, first), {tr("Leave them &out"), tr("&Take them as they are")},
                       1, 0);
        };
        // A translation file holding work is replaced only when the user
        // says so, and then kept beside it as a dated copy; Cancel is the
        // default.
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
                       {tr("Cancel"), tr("&Replace, keeping a copy")}, 1, 0);
        };
        Log(tr("Converting '%1' to '%2'…").arg(FromUtf8(inPath), FromUtf8(outPath)));
        return FRunner->InBackground([&](TReporter& reporter) {
            const TConvertResult result = ConvertFile(inPath, outPath, options, reporter);
            if (result.stopped)
                return TWorkEnd::Stopped;
            reporter.Log("");
            reporter.Log(kRule);
            for (const std::string& line : ConvertSummaryLines(result, inPath, outPath, options, "the log"))
                reporter.Log(line);
            return TWorkEnd::Done;
        }, tr("Converting %1 to %2…").arg(QFileInfo(input).fileName(), QFileInfo(*output).fileName()), [&] {
            question.Answer([&](const std::string& text) {
                return FDialogs->Ask(this, FromUtf8(text), buttons, escape) == yes;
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
    FRunner->Run(TCommand::Check, [this]() -> TWorkEnd {
        const std::optional<TChosenFile> file = ChooseFileToRead(tr("Check translations: choose the file"));
        if (!file)
            return TWorkEnd::Done;
        const TFormat format = file->format;
        const std::string path = NativePath(file->path);
        TCheckOptions options;
        if (!ChooseGlossary(options))
            return TWorkEnd::Done;
        QStringList findings;
        TCheckSummary summary;
        const TWorkEnd checked = FRunner->InBackground([&](TReporter& reporter) {
            // The same work as the command line's check: every unit as it
            // is read, the findings once the whole file has been read.
            TChecker checker(path, options);
            ReadUnits(path, format, reporter, [&](const TUnit& unit) { checker.Add(unit); });
            if (reporter.StopAsked())
                return TWorkEnd::Stopped;  // the reading ended at the stop
            summary = checker.Finish(
                [&](std::string_view line) {
                    findings << QString::fromUtf8(line.data(), static_cast<qsizetype>(line.size()));
                },
                [&](const TUnitSink& sink) { ReadUnits(path, format, reporter, sink); });
            return reporter.StopAsked() ? TWorkEnd::Stopped : TWorkEnd::Done;
        }, tr("Checking %1…").arg(QFileInfo(file->path).fileName()));
        if (checked == TWorkEnd::Stopped)
            return TWorkEnd::Stopped;
        const QString summaryLine = FromUtf8(CheckSummaryLine(summary, path));
        const QString missing = FromUtf8(MissingGlyphsLine(summary));
        Log(QString());
        Log(FromUtf8(kRule));
        Log(summaryLine);
        if (!missing.isEmpty())
            Log(missing);
        auto* window = new TfrmCheck(*FDialogs, file->path, findings, summaryLine, missing, this);
        connect(window, &TfrmCheck::OpenItem, this,
                [this](const QString& path, const QString& name, int id) { OpenWorkbench(path, name, id); });
        window->setWindowFlag(Qt::Window);
        window->show();
        return TWorkEnd::Done;
    });
}

void TfrmMain::actStatsClick()
{
    FRunner->Run(TCommand::Stats, [this]() -> TWorkEnd {
        const std::optional<TChosenFile> file = ChooseFileToRead(tr("Statistics: choose the file"));
        if (!file)
            return TWorkEnd::Done;
        const TFormat format = file->format;
        const std::string path = NativePath(file->path);
        TStatsCounter counter;
        const TWorkEnd counted = FRunner->InBackground([&](TReporter& reporter) {
            ReadUnits(path, format, reporter, [&](const TUnit& unit) { counter.Add(unit); });
            // Stopped, the reading ended there: a count of a part.
            return reporter.StopAsked() ? TWorkEnd::Stopped : TWorkEnd::Done;
        }, tr("Counting %1…").arg(QFileInfo(file->path).fileName()));
        if (counted == TWorkEnd::Stopped)
            return TWorkEnd::Stopped;
        Log(QString());
        Log(FromUtf8(kRule));
        Log(tr("Statistics of '%1':").arg(FromUtf8(path)));
        std::string text = FormatStats(counter.Stats(), false);
        while (!text.empty() && text.back() == '\n')
            text.pop_back();
        Log(FromUtf8(text));
        auto* window = new TfrmStats(file->path, counter.Stats(), this);
        connect(window, &TfrmStats::OpenDataFile, this, [this](const QString& path, const QString& name) {
            if (TfrmWorkbench* workbench = OpenWorkbench(path))
                workbench->ShowDataFile(name);
        });
        window->setWindowFlag(Qt::Window);
        window->show();
        return TWorkEnd::Done;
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
    FRunner->Run(TCommand::None, [this]() -> TWorkEnd {
        TfrmAbout about(TAuthorDetails::FromBuild(), this);
        about.exec();
        return TWorkEnd::Done;
    });
}

}  // namespace glossmith
