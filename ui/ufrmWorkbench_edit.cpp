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

// The workbench's edit pane: the item shown, its translation typed and marked,
// the steps between items needing work and the undo steps.
namespace glossmith {

using namespace workbench;

// One step of undo: the translations of some items, before and after. The
// typing of one item is one step until another item is edited.
class TSetTranslations : public QUndoCommand {
public:
    using TEntry = std::pair<std::string, std::string>;  // translation, review state
    TSetTranslations(TfrmWorkbench& window, std::vector<std::uint32_t> items, std::vector<TEntry> before,
                     std::vector<TEntry> after, const QString& text, bool typing)
        : QUndoCommand(text), FWindow(window), FItems(std::move(items)), FBefore(std::move(before)),
          FAfter(std::move(after)), FTyping(typing)
    {
    }
    int id() const override { return FTyping ? 1 : -1; }
    bool mergeWith(const QUndoCommand* other) override
    {
        const auto* o = static_cast<const TSetTranslations*>(other);
        if (!o->FTyping || o->FItems != FItems)
            return false;
        FAfter = o->FAfter;
        return true;
    }
    void redo() override { Apply(FAfter); }
    void undo() override { Apply(FBefore); }

private:
    void Apply(const std::vector<TEntry>& entries)
    {
        for (std::size_t i = 0; i < FItems.size(); ++i)
            FWindow.FModel->SetEntry(FItems[i], entries[i].first, entries[i].second);
    }
    TfrmWorkbench& FWindow;
    std::vector<std::uint32_t> FItems;
    std::vector<TEntry> FBefore, FAfter;
    bool FTyping;
};

void TfrmWorkbench::ShowPane()
{
    FShowing = true;
    const bool have = FCurrent >= 0;
    memTranslation->setEnabled(have && !FModel->ReadOnly());
    for (QAction* a : {actCopyText, actTakeSuggestion, actMarkReview, actMarkDone})
        a->setEnabled(have && !FModel->ReadOnly());
    if (!have) {
        lblItem->clear();
        memText->clear();
        memTranslation->clear();
        lblFindings->clear();
        lblContext->clear();
        lblSame->clear();
        lblSuggestion->clear();
        btnUseForAll->setEnabled(false);
        btnUseForAll->setText(tr("Use for all"));
        btnTakeSuggestion->setEnabled(false);
        FShowing = false;
        return;
    }
    const auto index = static_cast<std::uint32_t>(FCurrent);
    const TMyItem& item = FModel->Item(index);
    lblItem->setText(item.NeedsReview() ? Identity(item) + tr(" — needs review (Ctrl+D marks it as done)")
                                        : Identity(item));
    memText->setPlainText(Q(ShowMarks(item.ItemValue())));
    const QString shown = Q(ShowMarks(item.ItemTranslation()));
    if (memTranslation->toPlainText() != shown) {
        memTranslation->setPlainText(shown);
        memTranslation->moveCursor(QTextCursor::End);
    }

    const std::vector<std::string> findings = FModel->Findings(index, item.ItemTranslation());
    QStringList lines;
    for (const std::string& f : findings)
        lines << Q(f);
    lblFindings->setText(lines.isEmpty() ? (item.ItemTranslation().empty() ? QString() : tr("No findings."))
                                         : lines.join(QLatin1Char('\n')));

    // The texts before and after it in its data file.
    QStringList context;
    const auto near = [&](std::int64_t at, const QString& label) {
        if (at < 0 || at >= static_cast<std::int64_t>(FModel->ItemCount()))
            return;
        const TMyItem& other = FModel->Item(static_cast<std::size_t>(at));
        if (other.FileNameIndex() != item.FileNameIndex())
            return;
        QString line = label.arg(other.ItemIDNum()) + Quoted(other.ItemValue());
        if (!other.ItemTranslation().empty())
            line += QStringLiteral(" → ") + Quoted(other.ItemTranslation());
        context << line;
    };
    near(FCurrent - 1, tr("Before (ID %1): "));
    near(FCurrent + 1, tr("After (ID %1): "));
    lblContext->setText(context.join(QLatin1Char('\n')));

    // The other items of the same text.
    const std::vector<std::uint32_t> same = FModel->SameText(index);
    const std::size_t others = same.size() - 1;
    if (others == 0) {
        lblSame->setText(tr("No other item has this text."));
    } else {
        QStringList list;
        for (std::size_t i = 1; i < same.size() && i <= kListedAtMost; ++i) {
            const TMyItem& other = FModel->Item(same[i]);
            list << Identity(other) + QStringLiteral(": ") +
                        (other.ItemTranslation().empty() ? tr("(untranslated)") : Quoted(other.ItemTranslation()));
        }
        if (others > kListedAtMost)
            list << tr("and %1 more").arg(others - kListedAtMost);
        lblSame->setText(tr("%n other item(s) with this text:", nullptr, static_cast<int>(others)) +
                         QLatin1Char('\n') + list.join(QLatin1Char('\n')));
    }
    btnUseForAll->setText(tr("Use for all %1").arg(same.size()));
    btnUseForAll->setEnabled(others != 0 && !FModel->ReadOnly());

    // The translated text most like it.
    FSuggestion = FModel->Suggestion(index);
    if (!FModel->SuggestionsReady()) {
        lblSuggestion->setText(tr("Looking for suggestions…"));
        QTimer::singleShot(200, this, [this, index] {
            if (FCurrent == static_cast<std::int64_t>(index))
                ShowPane();
        });
    } else if (FSuggestion < 0) {
        lblSuggestion->setText(tr("No translated text is like this one."));
    } else {
        const TMyItem& like = FModel->Item(static_cast<std::size_t>(FSuggestion));
        lblSuggestion->setText(tr("Suggestion (%1 % alike, %2): %3 → %4")
                                   .arg(qRound(Similarity(item.ItemValue(), like.ItemValue()) * 100))
                                   .arg(Identity(like), Quoted(like.ItemValue()), Quoted(like.ItemTranslation())));
    }
    btnTakeSuggestion->setEnabled(FSuggestion >= 0 && !FModel->ReadOnly());
    actTakeSuggestion->setEnabled(btnTakeSuggestion->isEnabled());
    FShowing = false;
}

void TfrmWorkbench::TranslationTyped()
{
    if (FShowing || FCurrent < 0 || FModel->ReadOnly())
        return;
    const auto index = static_cast<std::uint32_t>(FCurrent);
    const TMyItem& item = FModel->Item(index);
    std::string translation = FromShown(S(memTranslation->toPlainText()), BreakOf(item.ItemValue()));
    if (translation == item.ItemTranslation())
        return;
    FUndo->push(new TSetTranslations(*this, {index}, {{item.ItemTranslation(), item.ItemState()}},
                                     {{std::move(translation), item.ItemState()}}, tr("Typing in %1").arg(Identity(item)),
                                     true));
}

void TfrmWorkbench::Change(const std::vector<std::uint32_t>& items, const std::vector<std::string>& after,
                           const QString& what)
{
    std::vector<TSetTranslations::TEntry> before, entries;
    for (std::size_t k = 0; k < items.size(); ++k) {
        const TMyItem& item = FModel->Item(items[k]);
        before.emplace_back(item.ItemTranslation(), item.ItemState());
        entries.emplace_back(after[k], item.ItemState());
    }
    FUndo->push(new TSetTranslations(*this, items, std::move(before), std::move(entries), what, false));
}

void TfrmWorkbench::MarkState(const std::string& state)
{
    if (FCurrent < 0 || FModel->ReadOnly())
        return;
    const auto index = static_cast<std::uint32_t>(FCurrent);
    const TMyItem& item = FModel->Item(index);
    if (item.ItemState() == state)
        return;
    FUndo->push(new TSetTranslations(*this, {index}, {{item.ItemTranslation(), item.ItemState()}},
                                     {{item.ItemTranslation(), state}},
                                     state == kStateNeedsReview ? tr("Mark %1 as needing review").arg(Identity(item))
                                                                : tr("Mark %1 as done").arg(Identity(item)),
                                     false));
}

void TfrmWorkbench::ItemChanged(std::uint32_t item)
{
    const TMyItem& it = FModel->Item(item);
    // The tree's counts once the change is done (a replace changes many).
    if (FDirtyFiles.insert(FModel->FileOf(item)).second && FDirtyFiles.size() == 1)
        QTimer::singleShot(0, this, [this] {
            for (const std::uint32_t f : FDirtyFiles)
                UpdateTree(f);
            FDirtyFiles.clear();
        });
    if (static_cast<std::int64_t>(item) == FCurrent) {
        // Typing: only the findings change; an undo or a replace: the whole pane.
        const std::string typed = FromShown(S(memTranslation->toPlainText()), BreakOf(it.ItemValue()));
        if (typed == it.ItemTranslation()) {
            QStringList lines;
            for (const std::string& f : FModel->Findings(item, it.ItemTranslation()))
                lines << Q(f);
            lblFindings->setText(lines.isEmpty() ? (it.ItemTranslation().empty() ? QString() : tr("No findings."))
                                                 : lines.join(QLatin1Char('\n')));
        } else {
            ShowPane();
        }
    }
    setWindowModified(FModel->Modified());
    FRecoveryTimer->start();
}

void TfrmWorkbench::StepNeedingWork(int direction)
{
    ApplyPendingView();
    const int rows = FModel->rowCount();
    if (rows == 0)
        return;
    int row = grdItems->currentIndex().isValid() ? grdItems->currentIndex().row() : (direction > 0 ? -1 : rows);
    for (row += direction; row >= 0 && row < rows; row += direction) {
        const std::uint32_t item = FModel->ItemAt(row);
        if (FModel->NeedsWork(item)) {
            SelectItem(item);
            memTranslation->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
    lblStatus->setText(direction > 0 ? tr("No item below this one needs work.")
                                     : tr("No item above this one needs work."));
}

void TfrmWorkbench::CopyTextToTranslation()
{
    if (FCurrent < 0 || FModel->ReadOnly())
        return;
    const auto index = static_cast<std::uint32_t>(FCurrent);
    Change({index}, {FModel->Item(index).ItemValue()}, tr("Copy the text of %1").arg(Identity(FModel->Item(index))));
    memTranslation->setFocus(Qt::OtherFocusReason);
}

void TfrmWorkbench::TakeSuggestion()
{
    if (FCurrent < 0 || FSuggestion < 0 || FModel->ReadOnly())
        return;
    const auto index = static_cast<std::uint32_t>(FCurrent);
    Change({index}, {FModel->Item(static_cast<std::size_t>(FSuggestion)).ItemTranslation()},
           tr("Take the suggestion for %1").arg(Identity(FModel->Item(index))));
    memTranslation->setFocus(Qt::OtherFocusReason);
}

void TfrmWorkbench::UseForAll()
{
    if (FCurrent < 0 || FModel->ReadOnly())
        return;
    const auto index = static_cast<std::uint32_t>(FCurrent);
    const std::string translation = FModel->Item(index).ItemTranslation();
    std::vector<std::uint32_t> items;
    for (const std::uint32_t i : FModel->SameText(index))
        if (FModel->Item(i).ItemTranslation() != translation)
            items.push_back(i);
    if (items.empty())
        return;
    Change(items, std::vector<std::string>(items.size(), translation),
           tr("Use the translation of %1 for all its text's items").arg(Identity(FModel->Item(index))));
}

}  // namespace glossmith
