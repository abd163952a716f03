// SPDX-License-Identifier: MIT
#include "ui/ufrmWorkbench.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QSplitter>
#include <QStatusBar>
#include <QTableView>
#include <QTextOption>
#include <QTimer>
#include <QTreeWidget>
#include <QUndoStack>
#include <QVBoxLayout>

#include <algorithm>
#include <map>

#include "batch/similarity.h"
#include "support/errors.h"
#include "support/fileio.h"
#include "ui/dialogs.h"
#include "ui/ufrmWorkbench_shared.h"

// The workbench window: its controls, the list and tree of items, the view
// and the keys.
namespace glossmith {

using namespace workbench;

TfrmWorkbench::TfrmWorkbench(TDialogs& dialogs, QWidget* parent)
    : QMainWindow(parent, Qt::Window), FDialogs(dialogs), FModel(new TWorkbenchModel(this)),
      FUndo(new QUndoStack(this)), FRecoveryTimer(new QTimer(this)), FSearchTimer(new QTimer(this)),
      FWatcher(new QFileSystemWatcher(this))
{
    setObjectName(QStringLiteral("frmWorkbench"));
    setAttribute(Qt::WA_DeleteOnClose, false);

    QHBoxLayout* bar = BuildSearchBar();
    QWidget* pane = BuildEditPane();
    BuildLayout(bar, pane);
    QAction* actClose = BuildMenus();
    ConnectActions(actClose);
    ConnectViewAndModel();
    resize(1200, 760);
    ShowItem(-1);
}

// The bar above: search, its options, the filter, and replace.
QHBoxLayout* TfrmWorkbench::BuildSearchBar()
{
    auto* top = new QHBoxLayout;
    edtSearch = new QLineEdit;
    edtSearch->setObjectName(QStringLiteral("edtSearch"));
    edtSearch->setPlaceholderText(tr("Search (Ctrl+F)"));
    edtSearch->setClearButtonEnabled(true);
    edtSearch->setAccessibleName(tr("Search"));
    cbxColumn = new QComboBox;
    cbxColumn->addItems({tr("Text and translation"), tr("Text"), tr("Translation")});
    cbxColumn->setAccessibleName(tr("Search in"));
    chkCase = new QCheckBox(tr("&Case"));
    chkWord = new QCheckBox(tr("&Whole word"));
    chkRegex = new QCheckBox(tr("Regular e&xpression"));
    cbxFilter = new QComboBox;
    cbxFilter->addItems(
        {tr("All items"), tr("Untranslated"), tr("Needs review"), tr("With findings"), tr("Edited since opened")});
    cbxFilter->setAccessibleName(tr("Show"));
    auto* lblShow = new QLabel(tr("&Show:"));
    lblShow->setBuddy(cbxFilter);
    edtReplace = new QLineEdit;
    edtReplace->setObjectName(QStringLiteral("edtReplace"));
    edtReplace->setPlaceholderText(tr("Replace with"));
    edtReplace->setAccessibleName(tr("Replace with"));
    btnReplace = new QPushButton(tr("&Replace…"));
    top->addWidget(edtSearch, 3);
    top->addWidget(cbxColumn);
    top->addWidget(chkCase);
    top->addWidget(chkWord);
    top->addWidget(chkRegex);
    top->addSpacing(12);
    top->addWidget(lblShow);
    top->addWidget(cbxFilter);
    top->addSpacing(12);
    top->addWidget(edtReplace, 2);
    top->addWidget(btnReplace);

    return top;
}

// The edit pane below the table: the text, the translation, the findings,
// the context, the items of the same text and a suggestion.
QWidget* TfrmWorkbench::BuildEditPane()
{
    auto* pane = new QWidget;
    auto* paneLayout = new QVBoxLayout(pane);
    paneLayout->setContentsMargins(0, 0, 0, 0);
    lblItem = new QLabel;
    lblItem->setTextInteractionFlags(Qt::TextSelectableByMouse);
    memText = new QPlainTextEdit;
    memText->setObjectName(QStringLiteral("memText"));
    memText->setReadOnly(true);
    memText->setAccessibleName(tr("Text"));
    memText->setTabChangesFocus(true);
    memTranslation = new QPlainTextEdit;
    memTranslation->setObjectName(QStringLiteral("memTranslation"));
    memTranslation->setAccessibleName(tr("Translation"));
    memTranslation->setUndoRedoEnabled(false);  // the window's undo covers every edit
    memTranslation->setTabChangesFocus(false);
    memTranslation->installEventFilter(this);
    ShowMarked(memText);
    ShowMarked(memTranslation);
    lblFindings = new QLabel;
    lblFindings->setObjectName(QStringLiteral("lblFindings"));
    lblFindings->setWordWrap(true);
    lblFindings->setTextFormat(Qt::PlainText);
    lblFindings->setTextInteractionFlags(Qt::TextSelectableByMouse);
    lblContext = new QLabel;
    lblContext->setWordWrap(true);
    lblContext->setTextFormat(Qt::PlainText);
    lblSame = new QLabel;
    lblSame->setWordWrap(true);
    lblSame->setTextFormat(Qt::PlainText);
    btnUseForAll = new QPushButton;
    btnUseForAll->setObjectName(QStringLiteral("btnUseForAll"));
    lblSuggestion = new QLabel;
    lblSuggestion->setWordWrap(true);
    lblSuggestion->setTextFormat(Qt::PlainText);
    btnTakeSuggestion = new QPushButton(tr("Take the suggestion (Ctrl+1)"));
    const auto label = [](const QString& text, QWidget* buddy) {
        auto* l = new QLabel(text);
        l->setBuddy(buddy);
        return l;
    };
    paneLayout->addWidget(lblItem);
    paneLayout->addWidget(label(tr("&Text:"), memText));
    paneLayout->addWidget(memText, 2);
    paneLayout->addWidget(label(tr("Tra&nslation:"), memTranslation));
    paneLayout->addWidget(memTranslation, 2);
    paneLayout->addWidget(lblFindings);
    paneLayout->addWidget(lblContext);
    auto* sameRow = new QHBoxLayout;
    sameRow->addWidget(lblSame, 1);
    sameRow->addWidget(btnUseForAll);
    paneLayout->addLayout(sameRow);
    auto* suggestionRow = new QHBoxLayout;
    suggestionRow->addWidget(lblSuggestion, 1);
    suggestionRow->addWidget(btnTakeSuggestion);
    paneLayout->addLayout(suggestionRow);
    return pane;
}

// The tree of data files beside the table above the edit pane, under the bar.
void TfrmWorkbench::BuildLayout(QHBoxLayout* top, QWidget* pane)
{
    tvwFiles = new QTreeWidget;
    tvwFiles->setObjectName(QStringLiteral("tvwFiles"));
    tvwFiles->setHeaderLabels({tr("Data file"), tr("Translated")});
    tvwFiles->setAccessibleName(tr("Data files"));
    grdItems = new QTableView;
    grdItems->setObjectName(QStringLiteral("grdItems"));
    grdItems->setAccessibleName(tr("Items"));
    grdItems->setModel(FModel);
    grdItems->setSelectionBehavior(QAbstractItemView::SelectRows);
    grdItems->setSelectionMode(QAbstractItemView::SingleSelection);
    grdItems->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grdItems->setWordWrap(false);
    grdItems->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    grdItems->verticalHeader()->setDefaultSectionSize(grdItems->fontMetrics().height() + 6);
    grdItems->verticalHeader()->hide();
    grdItems->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    grdItems->horizontalHeader()->setStretchLastSection(false);
    grdItems->setColumnWidth(TWorkbenchModel::colFile, 180);
    grdItems->setColumnWidth(TWorkbenchModel::colID, 60);
    grdItems->setColumnWidth(TWorkbenchModel::colText, 300);
    grdItems->setColumnWidth(TWorkbenchModel::colTranslation, 300);
    grdItems->setColumnWidth(TWorkbenchModel::colState, 90);
    grdItems->setColumnWidth(TWorkbenchModel::colFindings, 70);

    auto* central = new QWidget(this);
    auto* right = new QSplitter(Qt::Vertical);
    right->addWidget(grdItems);
    right->addWidget(pane);
    right->setStretchFactor(0, 3);
    right->setStretchFactor(1, 2);
    right->setSizes({440, 360});
    auto* split = new QSplitter(Qt::Horizontal);
    split->addWidget(tvwFiles);
    split->addWidget(right);
    split->setStretchFactor(0, 1);
    split->setStretchFactor(1, 4);
    split->setSizes({240, 960});
    auto* layout = new QVBoxLayout(central);
    layout->addLayout(top);
    layout->addWidget(split, 1);
    setCentralWidget(central);
    lblStatus = new QLabel;
    lblStatus->setObjectName(QStringLiteral("lblStatus"));
    statusBar()->addWidget(lblStatus, 1);
}

// The menus and their keys; returns the Close action, which only needs connecting.
QAction* TfrmWorkbench::BuildMenus()
{
    const auto action = [this](QMenu* menu, const char* name, const QString& caption, const QKeySequence& key) {
        QAction* a = menu->addAction(caption);
        a->setObjectName(QString::fromLatin1(name));
        a->setShortcut(key);
        a->setShortcutContext(Qt::WindowShortcut);
        return a;
    };
    QMenu* mnuFile = menuBar()->addMenu(tr("&File"));
    actSave = action(mnuFile, "actSave", tr("&Save"), QKeySequence::Save);
    actReload = action(mnuFile, "actReload", tr("&Reload and merge my edits"), QKeySequence());
    mnuFile->addSeparator();
    QAction* close = action(mnuFile, "actClose", tr("&Close"), QKeySequence::Close);
    QMenu* mnuEdit = menuBar()->addMenu(tr("&Edit"));
    actUndo = action(mnuEdit, "actUndo", tr("&Undo"), QKeySequence::Undo);
    actRedo = action(mnuEdit, "actRedo", tr("&Redo"), QKeySequence::Redo);
    mnuEdit->addSeparator();
    actFind = action(mnuEdit, "actFind", tr("&Find…"), QKeySequence::Find);
    actReplace = action(mnuEdit, "actReplace", tr("R&eplace in the items shown…"), QKeySequence(tr("Ctrl+H")));
    mnuEdit->addSeparator();
    actCopyText = action(mnuEdit, "actCopyText", tr("&Copy the text into the translation"), QKeySequence(tr("Ctrl+B")));
    actTakeSuggestion = action(mnuEdit, "actTakeSuggestion", tr("Take the &suggestion"), QKeySequence(tr("Ctrl+1")));
    mnuEdit->addSeparator();
    actMarkReview = action(mnuEdit, "actMarkReview", tr("Mark as needing &review"), QKeySequence(tr("Ctrl+U")));
    actMarkDone = action(mnuEdit, "actMarkDone", tr("Mark as &done"), QKeySequence(tr("Ctrl+D")));
    QMenu* mnuGo = menuBar()->addMenu(tr("&Go"));
    actNext = action(mnuGo, "actNext", tr("&Next item needing work"), QKeySequence(tr("Ctrl+Return")));
    actNext->setShortcuts({QKeySequence(tr("Ctrl+Return")), QKeySequence(tr("Ctrl+Enter"))});
    actPrevious = action(mnuGo, "actPrevious", tr("&Previous item needing work"), QKeySequence(tr("Ctrl+Shift+Return")));
    actPrevious->setShortcuts({QKeySequence(tr("Ctrl+Shift+Return")), QKeySequence(tr("Ctrl+Shift+Enter"))});
    return close;
}

void TfrmWorkbench::ConnectActions(QAction* actClose)
{
    connect(actSave, &QAction::triggered, this, &TfrmWorkbench::Save);
    connect(actReload, &QAction::triggered, this, &TfrmWorkbench::ReloadAndMerge);
    connect(actClose, &QAction::triggered, this, &QWidget::close);
    connect(actUndo, &QAction::triggered, FUndo, &QUndoStack::undo);
    connect(actRedo, &QAction::triggered, FUndo, &QUndoStack::redo);
    connect(FUndo, &QUndoStack::canUndoChanged, actUndo, &QAction::setEnabled);
    connect(FUndo, &QUndoStack::canRedoChanged, actRedo, &QAction::setEnabled);
    actUndo->setEnabled(false);
    actRedo->setEnabled(false);
    connect(actFind, &QAction::triggered, this, [this] {
        edtSearch->setFocus(Qt::ShortcutFocusReason);
        edtSearch->selectAll();
    });
    connect(actReplace, &QAction::triggered, this, &TfrmWorkbench::ReplaceInShown);
    connect(btnReplace, &QPushButton::clicked, this, &TfrmWorkbench::ReplaceInShown);
    connect(actCopyText, &QAction::triggered, this, &TfrmWorkbench::CopyTextToTranslation);
    connect(actTakeSuggestion, &QAction::triggered, this, &TfrmWorkbench::TakeSuggestion);
    connect(btnTakeSuggestion, &QPushButton::clicked, this, &TfrmWorkbench::TakeSuggestion);
    connect(btnUseForAll, &QPushButton::clicked, this, &TfrmWorkbench::UseForAll);
    connect(actNext, &QAction::triggered, this, &TfrmWorkbench::NextNeedingWork);
    connect(actMarkReview, &QAction::triggered, this, [this] { MarkState(std::string(kStateNeedsReview)); });
    connect(actMarkDone, &QAction::triggered, this, [this] { MarkState(std::string(kStateTranslated)); });
    connect(actPrevious, &QAction::triggered, this, &TfrmWorkbench::PreviousNeedingWork);
}

// The search and the model's changes; the recovery file and the watch on the file.
void TfrmWorkbench::ConnectViewAndModel()
{
    // The search filters as one types: each keystroke starts the search
    // again on the second thread, the one before it stopped.
    FSearchTimer->setSingleShot(true);
    FSearchTimer->setInterval(0);
    connect(FSearchTimer, &QTimer::timeout, this, &TfrmWorkbench::ApplyView);
    connect(edtSearch, &QLineEdit::textChanged, FSearchTimer, qOverload<>(&QTimer::start));
    connect(cbxColumn, &QComboBox::currentIndexChanged, FSearchTimer, qOverload<>(&QTimer::start));
    connect(cbxFilter, &QComboBox::currentIndexChanged, FSearchTimer, qOverload<>(&QTimer::start));
    for (QCheckBox* box : {chkCase, chkWord, chkRegex})
        connect(box, &QCheckBox::toggled, FSearchTimer, qOverload<>(&QTimer::start));
    connect(tvwFiles, &QTreeWidget::itemSelectionChanged, FSearchTimer, qOverload<>(&QTimer::start));
    connect(edtSearch, &QLineEdit::returnPressed, this, [this] {
        ApplyPendingView();
        if (FModel->rowCount() > 0 && !FModel->Filtering()) {
            SelectItem(FModel->ItemAt(0));
            memTranslation->setFocus(Qt::OtherFocusReason);
        } else if (FModel->Filtering()) {
            FOpenFirst = true;
        }
    });
    connect(FModel, &QAbstractItemModel::rowsInserted, this, [this] {
        if (FOpenFirst && FModel->rowCount() > 0) {
            FOpenFirst = false;
            SelectItem(FModel->ItemAt(0));
            memTranslation->setFocus(Qt::OtherFocusReason);
        }
        UpdateStatus();
    });
    connect(FModel, &TWorkbenchModel::Filtered, this, [this] {
        FOpenFirst = false;
        UpdateStatus();
    });
    connect(FModel, &TWorkbenchModel::ItemChanged, this, &TfrmWorkbench::ItemChanged);
    connect(grdItems->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                if (current.isValid())
                    ShowItem(FModel->ItemAt(current.row()));
            });
    connect(memTranslation, &QPlainTextEdit::textChanged, this, &TfrmWorkbench::TranslationTyped);
    connect(FUndo, &QUndoStack::cleanChanged, this, &TfrmWorkbench::UpdateTitle);


    FRecoveryTimer->setSingleShot(true);
    FRecoveryTimer->setInterval(kRecoveryDelayMs);
    connect(FRecoveryTimer, &QTimer::timeout, this, &TfrmWorkbench::WriteRecovery);
    connect(FWatcher, &QFileSystemWatcher::fileChanged, this, [this] {
        if (FModel->ChangedOnDisk()) {
            FChangedOutside = true;
            UpdateStatus();
        }
    });

}

TfrmWorkbench::~TfrmWorkbench()
{
    // The children go after this object is gone: none of their signals may
    // reach it while they are destroyed (a selection model clears itself).
    FRecoveryTimer->stop();
    for (QObject* child : findChildren<QObject*>())
        child->disconnect(this);
}

QString TfrmWorkbench::FileName() const { return QFileInfo(Q(FModel->Path())).fileName(); }

bool TfrmWorkbench::OpenFile(const QString& path)
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        FModel->Open(S(path));
    } catch (const std::exception& e) {
        QApplication::restoreOverrideCursor();
        FDialogs.ShowError(this, Q(e.what()));
        return false;
    }
    QApplication::restoreOverrideCursor();
    FUndo->clear();
    FChangedOutside = false;
    if (!FWatcher->files().isEmpty())
        FWatcher->removePaths(FWatcher->files());
    FWatcher->addPath(path);
    UpdateTitle();
    BuildTree();
    ApplyView();
    OfferRecovery();
    return true;
}

void TfrmWorkbench::UpdateTitle()
{
    setWindowTitle(FileName() + QStringLiteral("[*] — Glossmith"));
    setWindowModified(FModel->Modified());
}

void TfrmWorkbench::UpdateStatus()
{
    QString text;
    if (!FSearchError.isEmpty())
        text = FSearchError;
    else
        text = tr("%1 of %2 items shown").arg(FModel->rowCount()).arg(FModel->ItemCount());
    if (FModel->Filtering())
        text += tr(" (searching…)");
    if (FModel->ReadOnly())
        text += tr(" — read only: the workbench saves exchange files; convert this file into one to translate it here");
    if (FChangedOutside)
        text += tr(" — %1 was changed by another program: File ▸ Reload and merge my edits").arg(FileName());
    lblStatus->setText(text);
}

void TfrmWorkbench::BuildTree()
{
    tvwFiles->clear();
    FFileNodes.assign(FModel->Files().size(), nullptr);
    auto* all = new QTreeWidgetItem(tvwFiles, {tr("All data files")});
    std::map<QString, QTreeWidgetItem*> folders;
    for (std::size_t f = 0; f < FModel->Files().size(); ++f) {
        const QString name = Q(FModel->Files()[f].name);
        const QStringList parts = QString(name).replace(QLatin1Char('/'), QLatin1Char('\\')).split(QLatin1Char('\\'));
        QTreeWidgetItem* parent = all;
        QString folder;
        for (int i = 0; i + 1 < parts.size(); ++i) {
            folder += parts[i] + QLatin1Char('\\');
            auto& node = folders[folder];
            if (node == nullptr)
                node = new QTreeWidgetItem(parent, {parts[i]});
            parent = node;
        }
        auto* file = new QTreeWidgetItem(parent, {parts.back()});
        file->setData(0, Qt::UserRole, static_cast<qulonglong>(f));
        file->setToolTip(0, name);
        FFileNodes[f] = file;
    }
    all->setExpanded(true);
    for (std::size_t f = 0; f < FFileNodes.size(); ++f)
        UpdateTree(static_cast<std::uint32_t>(f));
    tvwFiles->resizeColumnToContents(0);
}

// The counts of a data file and of the folders above it.
void TfrmWorkbench::UpdateTree(std::uint32_t file)
{
    if (file >= FFileNodes.size())
        return;
    const auto shown = [](QTreeWidgetItem* node, std::size_t translated, std::size_t items) {
        node->setText(1, QStringLiteral("%1 / %2").arg(translated).arg(items));
        node->setData(1, Qt::UserRole, static_cast<qulonglong>(translated));
        node->setData(1, Qt::UserRole + 1, static_cast<qulonglong>(items));
    };
    const auto& counts = FModel->Files()[file];
    shown(FFileNodes[file], counts.translated, counts.items);
    for (QTreeWidgetItem* node = FFileNodes[file]->parent(); node != nullptr; node = node->parent()) {
        std::size_t translated = 0, items = 0;
        for (int i = 0; i < node->childCount(); ++i) {
            translated += node->child(i)->data(1, Qt::UserRole).toULongLong();
            items += node->child(i)->data(1, Qt::UserRole + 1).toULongLong();
        }
        shown(node, translated, items);
    }
}

void TfrmWorkbench::ApplyView()
{
    TSearchQuery query;
    query.pattern = S(edtSearch->text());
    query.column = static_cast<TSearchQuery::TColumn>(cbxColumn->currentIndex());
    query.matchCase = chkCase->isChecked();
    query.wholeWord = chkWord->isChecked();
    query.regex = chkRegex->isChecked();
    std::shared_ptr<const TSearchMatcher> matcher;
    FSearchError.clear();
    try {
        matcher = std::make_shared<const TSearchMatcher>(query);
    } catch (const std::exception& e) {
        FSearchError = Q(e.what());
        UpdateStatus();
        return;
    }
    // The data files chosen in the tree: a file, or every file below a folder.
    std::vector<bool> files;
    const QList<QTreeWidgetItem*> chosen = tvwFiles->selectedItems();
    if (!chosen.isEmpty() && chosen.front()->parent() != nullptr) {
        files.assign(FModel->Files().size(), false);
        std::vector<QTreeWidgetItem*> stack{chosen.front()};
        while (!stack.empty()) {
            QTreeWidgetItem* node = stack.back();
            stack.pop_back();
            if (node->childCount() == 0)
                files[node->data(0, Qt::UserRole).toULongLong()] = true;
            for (int i = 0; i < node->childCount(); ++i)
                stack.push_back(node->child(i));
        }
    }
    const std::int64_t current = FCurrent;
    FModel->SetView(static_cast<TWorkbenchModel::TFilter>(cbxFilter->currentIndex()), std::move(files), matcher);
    FCurrent = current;  // the pane keeps its item while the rows come in
    UpdateStatus();
}

void TfrmWorkbench::ApplyPendingView()
{
    if (FSearchTimer->isActive()) {
        FSearchTimer->stop();
        ApplyView();
    }
}

void TfrmWorkbench::WaitForRows()
{
    ApplyPendingView();
    if (!FModel->Filtering())
        return;
    QEventLoop loop;
    connect(FModel, &TWorkbenchModel::Filtered, &loop, &QEventLoop::quit);
    loop.exec();
}

void TfrmWorkbench::SelectItem(std::uint32_t item)
{
    const int row = FModel->RowOf(item);
    if (row >= 0) {
        const QModelIndex index = FModel->index(row, TWorkbenchModel::colTranslation);
        grdItems->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect |
                                                               QItemSelectionModel::Rows);
        grdItems->scrollTo(index);
    }
    ShowItem(item);
}

bool TfrmWorkbench::GoToItem(const QString& fileName, int id)
{
    const TMyItem* item = const_cast<TMyItems&>(FModel->Items()).GetByID(S(fileName), id);
    if (item == nullptr)
        return false;
    const auto index = static_cast<std::uint32_t>(item->Index());
    if (FModel->RowOf(index) < 0 && !FModel->Filtering()) {
        // Not among the rows shown: show them all.
        edtSearch->clear();
        cbxFilter->setCurrentIndex(0);
        tvwFiles->clearSelection();
        ApplyView();
    }
    WaitForRows();
    SelectItem(index);
    memTranslation->setFocus(Qt::OtherFocusReason);
    return true;
}

bool TfrmWorkbench::ShowDataFile(const QString& fileName)
{
    for (std::size_t f = 0; f < FModel->Files().size(); ++f)
        if (Q(FModel->Files()[f].name) == fileName) {
            tvwFiles->setCurrentItem(FFileNodes[f]);
            tvwFiles->scrollToItem(FFileNodes[f]);
            ApplyPendingView();
            return true;
        }
    return false;
}

void TfrmWorkbench::ShowItem(std::int64_t item)
{
    FCurrent = item;
    ShowPane();
}

bool TfrmWorkbench::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == memTranslation && (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride)) {
        auto* key = static_cast<QKeyEvent*>(event);
        // The window's keys win over the editor's own (Ctrl+U deletes a line on X11).
        if (event->type() == QEvent::ShortcutOverride) {
            const QKeySequence pressed(key->keyCombination());
            for (QAction* a : {actMarkReview, actMarkDone, actCopyText, actTakeSuggestion, actNext, actPrevious})
                for (const QKeySequence& shortcut : a->shortcuts())
                    if (shortcut == pressed) {
                        event->ignore();
                        return true;
                    }
        }
        // The window's undo, not the editor's.
        if (key->matches(QKeySequence::Undo) || key->matches(QKeySequence::Redo)) {
            if (event->type() == QEvent::ShortcutOverride) {
                event->accept();
                return true;
            }
            key->matches(QKeySequence::Undo) ? FUndo->undo() : FUndo->redo();
            return true;
        }
        // Enter alone: a line break of the text's own kind.
        if (event->type() == QEvent::KeyPress && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
            (key->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier)) == 0 && FCurrent >= 0) {
            const TBreak kind = BreakOf(FModel->Item(static_cast<std::size_t>(FCurrent)).ItemValue());
            memTranslation->insertPlainText(Q(ShowMarks(BreakText(kind))));
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void TfrmWorkbench::closeEvent(QCloseEvent* event)
{
    if (FModel->Modified()) {
        const int answer = FDialogs.Ask(this,
                                        tr("%1 has unsaved edits of %2. Save them before closing?")
                                            .arg(FileName(), Items(FModel->UnsavedEdits().size())),
                                        {tr("Save"), tr("Discard"), tr("Cancel")}, 2);
        if (answer == 2 || (answer == 0 && !Save())) {
            event->ignore();
            return;
        }
        FRecoveryTimer->stop();
        QFile::remove(RecoveryPath());
    }
    event->accept();
}

}  // namespace glossmith
