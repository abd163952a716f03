// SPDX-License-Identifier: MIT
// The translation workbench: every item of an exchange file in a table,
// narrowed by data file, filter and search, with an edit pane that shows a
// text's invisible characters, the checks' findings as one types, the
// context, the items of the same text and a suggestion. Saves through the
// exchange file's writer, never over a file changed meanwhile, and keeps
// unsaved edits in a recovery file.
#pragma once

#include <QMainWindow>
#include <QString>

#include <cstdint>
#include <memory>
#include <set>
#include <string>

#include "ui/workbench_model.h"

class QAction;
class QCheckBox;
class QComboBox;
class QFileSystemWatcher;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTableView;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;
class QUndoStack;

namespace glossmith {

class TDialogs;

class TfrmWorkbench : public QMainWindow {
    Q_OBJECT

public:
    TfrmWorkbench(TDialogs& dialogs, QWidget* parent = nullptr);
    ~TfrmWorkbench() override;

    // Opens a file (offering the unsaved edits of a session that ended
    // without saving them); false, with the error shown, when it cannot be
    // read.
    bool OpenFile(const QString& path);
    // Shows the item of this identity, its translation focused; false when
    // the file has no such item.
    bool GoToItem(const QString& fileName, int id);
    // Narrows the table to one data file, as choosing it in the tree does;
    // false when the file has no item of it.
    bool ShowDataFile(const QString& fileName);

    // The folder of the recovery files: beside the user's settings.
    static QString RecoveryFolder();
    QString RecoveryPath() const;

    TWorkbenchModel& Model() { return *FModel; }
    QUndoStack& UndoStack() { return *FUndo; }
    // The item in the edit pane, or -1.
    std::int64_t CurrentItem() const { return FCurrent; }
    // Waits (letting events through) until the rows of the view are all in.
    void WaitForRows();

    QLineEdit* edtSearch;
    QComboBox* cbxColumn;
    QCheckBox* chkCase;
    QCheckBox* chkWord;
    QCheckBox* chkRegex;
    QComboBox* cbxFilter;
    QLineEdit* edtReplace;
    QPushButton* btnReplace;
    QTreeWidget* tvwFiles;
    QTableView* grdItems;
    QLabel* lblItem;
    QPlainTextEdit* memText;
    QPlainTextEdit* memTranslation;
    QLabel* lblFindings;
    QLabel* lblContext;
    QLabel* lblSame;
    QPushButton* btnUseForAll;
    QLabel* lblSuggestion;
    QPushButton* btnTakeSuggestion;
    QLabel* lblStatus;
    QAction* actSave;
    QAction* actReload;
    QAction* actUndo;
    QAction* actRedo;
    QAction* actFind;
    QAction* actReplace;
    QAction* actCopyText;
    QAction* actTakeSuggestion;
    QAction* actMarkReview;
    QAction* actMarkDone;
    QAction* actNext;
    QAction* actPrevious;

public slots:
    bool Save();
    void ReloadAndMerge();
    void ReplaceInShown();
    void NextNeedingWork() { StepNeedingWork(+1); }
    void PreviousNeedingWork() { StepNeedingWork(-1); }
    void CopyTextToTranslation();
    void TakeSuggestion();
    void UseForAll();
    // Sets the review state of the item in the pane (one step of undo).
    void MarkState(const std::string& state);

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class TSetTranslations;
    // The parts of the window, built once by the constructor.
    QHBoxLayout* BuildSearchBar();
    QWidget* BuildEditPane();
    void BuildLayout(QHBoxLayout* top, QWidget* pane);
    QAction* BuildMenus();
    void ConnectActions(QAction* actClose);
    void ConnectViewAndModel();
    void BuildTree();
    void UpdateTree(std::uint32_t item);
    void ApplyView();
    // The view asked for by the last keystroke, now rather than at the next event.
    void ApplyPendingView();
    void ShowItem(std::int64_t item);
    void ShowPane();
    void TranslationTyped();
    void ItemChanged(std::uint32_t item);
    void StepNeedingWork(int direction);
    void SelectItem(std::uint32_t item);
    void Change(const std::vector<std::uint32_t>& items, const std::vector<std::string>& after, const QString& what);
    void WriteRecovery();
    void OfferRecovery();
    void ShowMerge(const TEditMerge& merge, const QString& what);
    void UpdateTitle();
    void UpdateStatus();
    QString FileName() const;

    TDialogs& FDialogs;
    TWorkbenchModel* FModel;
    QUndoStack* FUndo;
    QTimer* FRecoveryTimer;
    QTimer* FSearchTimer;
    QFileSystemWatcher* FWatcher;
    std::vector<QTreeWidgetItem*> FFileNodes;  // by index in Files()
    std::int64_t FCurrent = -1;
    std::int64_t FSuggestion = -1;
    bool FShowing = false;        // the pane is being filled: its changes are no edits
    bool FOpenFirst = false;      // Enter in the search box before a row was found
    bool FChangedOutside = false;
    QString FSearchError;
    std::set<std::uint32_t> FDirtyFiles;  // data files whose counts the tree shows changed
};

}  // namespace glossmith
