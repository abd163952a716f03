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

// The workbench's saving, reload and recovery file.
namespace glossmith {

using namespace workbench;

QString TfrmWorkbench::RecoveryFolder()
{
    const QSettings settings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Glossmith"),
                             QStringLiteral("glossmith"));
    return QFileInfo(settings.fileName()).absolutePath() + QStringLiteral("/recovery");
}

QString TfrmWorkbench::RecoveryPath() const
{
    return RecoveryFolder() + QLatin1Char('/') + Q(RecoveryFileName(S(QFileInfo(Q(FModel->Path())).absoluteFilePath())));
}

bool TfrmWorkbench::Save()
{
    if (FModel->ReadOnly()) {
        FDialogs.ShowError(this, tr("%1 is open read only: the workbench saves exchange files. Convert it into one "
                                    "(Tools ▸ Convert…) to translate it here.")
                                     .arg(Q(FModel->Path())));
        return false;
    }
    bool saved = false;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        saved = FModel->Save();
    } catch (const std::exception& e) {
        QApplication::restoreOverrideCursor();
        FDialogs.ShowError(this, tr("%1\nThe file was not changed; your edits are still here.").arg(Q(e.what())));
        return false;
    }
    QApplication::restoreOverrideCursor();
    if (!saved) {
        const int answer = FDialogs.Ask(
            this,
            tr("%1 was changed by another program since it was opened, and was not overwritten.\n\nReload it and "
               "merge your unsaved edits of %2 into it? Edits of items the other program changed too are "
               "shown before anything is saved.")
                .arg(Q(FModel->Path()), Items(FModel->UnsavedEdits().size())),
            {tr("Reload and merge"), tr("Cancel")}, 1);
        if (answer == 0)
            ReloadAndMerge();
        return false;
    }
    FUndo->setClean();
    FChangedOutside = false;
    QFile::remove(RecoveryPath());
    if (!FWatcher->files().contains(Q(FModel->Path())))
        FWatcher->addPath(Q(FModel->Path()));
    UpdateTitle();
    UpdateStatus();
    lblStatus->setText(tr("Saved %1 (%2 items).").arg(Q(FModel->Path())).arg(FModel->ItemCount()));
    return true;
}

void TfrmWorkbench::ShowMerge(const TEditMerge& merge, const QString& what)
{
    if (merge.conflicts.empty()) {
        FDialogs.ShowInformation(this, what.arg(merge.kept.size()));
        return;
    }
    QStringList lines;
    lines << what.arg(merge.kept.size()) << QString()
          << tr("Changed both here and in the file, %1: your translation is kept as an unsaved edit; where the "
                "file's should win, type it back before you save:")
                 .arg(Items(merge.conflicts.size()));
    for (std::size_t i = 0; i < merge.conflicts.size() && i < static_cast<std::size_t>(kListedAtMost); ++i) {
        const auto& c = merge.conflicts[i];
        const QString item = Q(c.mine.fileName) + QLatin1Char(':') + QString::number(c.mine.id);
        if (c.gone)
            lines << tr("%1: no longer in the file; your translation %2 was left out").arg(item, Quoted(c.mine.translation));
        else
            lines << tr("%1: yours %2, the file's %3").arg(item, Quoted(c.mine.translation), Quoted(c.translation));
    }
    if (merge.conflicts.size() > static_cast<std::size_t>(kListedAtMost))
        lines << tr("and %1 more").arg(merge.conflicts.size() - kListedAtMost);
    FDialogs.ShowWarning(this, lines.join(QLatin1Char('\n')));
}

void TfrmWorkbench::ReloadAndMerge()
{
    TEditMerge merge;
    try {
        merge = FModel->Reload();
    } catch (const std::exception& e) {
        FDialogs.ShowError(this, tr("%1\nNothing was reloaded; your edits are still here.").arg(Q(e.what())));
        return;
    }
    FUndo->clear();
    FChangedOutside = false;
    if (!FWatcher->files().contains(Q(FModel->Path())))
        FWatcher->addPath(Q(FModel->Path()));
    BuildTree();
    ApplyView();
    ShowItem(-1);
    UpdateTitle();
    ShowMerge(merge, tr("%1 was read again; unsaved edits merged into it: %2.").arg(FileName()));
    FRecoveryTimer->start();
}

void TfrmWorkbench::WriteRecovery()
{
    const QString path = RecoveryPath();
    if (!FModel->Modified()) {
        QFile::remove(path);
        return;
    }
    TRecovery recovery;
    recovery.file = S(QFileInfo(Q(FModel->Path())).absoluteFilePath());
    recovery.fileSize = FModel->Stamp().size;
    recovery.fileTime = FModel->Stamp().modified;
    recovery.edits = FModel->UnsavedEdits();
    try {
        QDir().mkpath(RecoveryFolder());
        glossmith::WriteRecovery(S(path), recovery);
    } catch (const std::exception& e) {
        lblStatus->setText(tr("Your unsaved edits could not be kept in a recovery file: %1").arg(Q(e.what())));
    }
}

void TfrmWorkbench::OfferRecovery()
{
    const QString path = RecoveryPath();
    std::optional<TRecovery> recovery;
    try {
        recovery = ReadRecovery(S(path));
    } catch (const std::exception& e) {
        FDialogs.ShowWarning(this, tr("The recovery file of %1 cannot be read, and was left as it is: %2")
                                       .arg(FileName(), Q(e.what())));
        return;
    }
    if (!recovery || recovery->edits.empty())
        return;
    const int answer = FDialogs.Ask(
        this,
        tr("%1 has unsaved edits of %2 from a session that ended without saving them.\n\nRestore them? "
           "Discard removes them for good.")
            .arg(Q(FModel->Path()), Items(recovery->edits.size())),
        {tr("Restore"), tr("Discard")}, 2);
    if (answer == 1) {
        QFile::remove(path);
        return;
    }
    if (answer != 0)
        return;  // closed: the recovery file stays for next time
    // The file may have changed since: the edits are merged into it as it is.
    const TEditMerge merge =
        MergeEdits(recovery->edits, [this](std::string_view file, std::int32_t id) -> std::optional<TTheirItem> {
            const TMyItem* item = const_cast<TMyItems&>(FModel->Items()).GetByID(file, id);
            if (item == nullptr)
                return std::nullopt;
            return TTheirItem{item->ItemValue(), item->ItemTranslation(), item->ItemState()};
        });
    std::vector<TEdit> edits = merge.kept;
    for (const auto& c : merge.conflicts)
        if (!c.gone)
            edits.push_back(c.mine);
    FModel->ApplyEdits(edits);
    UpdateTitle();
    if (!merge.conflicts.empty())
        ShowMerge(merge, tr("Unsaved edits of %1 restored: %2.").arg(FileName()));
}

}  // namespace glossmith
