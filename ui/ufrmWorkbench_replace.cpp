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

// The workbench's search and replace over the items shown.
namespace glossmith {

using namespace workbench;

void TfrmWorkbench::ReplaceInShown()
{
    if (FModel->ReadOnly())
        return;
    if (edtSearch->text().isEmpty()) {
        FDialogs.ShowInformation(this, tr("Type what to replace in the search box, and what to put in its place "
                                          "in \"Replace with\"."));
        edtSearch->setFocus(Qt::OtherFocusReason);
        return;
    }
    WaitForRows();
    TSearchQuery query;
    query.pattern = S(edtSearch->text());
    query.matchCase = chkCase->isChecked();
    query.wholeWord = chkWord->isChecked();
    query.regex = chkRegex->isChecked();
    std::vector<TReplacement> plan;
    try {
        const TSearchMatcher matcher(query);
        plan = PlanReplace(FModel->Items(), FModel->Rows(), matcher, S(edtReplace->text()));
    } catch (const std::exception& e) {
        FDialogs.ShowError(this, Q(e.what()));
        return;
    }
    if (plan.empty()) {
        FDialogs.ShowInformation(this, tr("No translation of the %1 items shown holds \"%2\"; nothing was replaced.")
                                           .arg(FModel->rowCount())
                                           .arg(edtSearch->text()));
        return;
    }
    std::size_t count = 0;
    for (const TReplacement& r : plan)
        count += r.count;
    QStringList preview;
    preview << tr("Replace %1 with \"%2\": %3 matches in %4 translations of the %5 items shown.")
                   .arg(Quoted(query.pattern), edtReplace->text())
                   .arg(count)
                   .arg(plan.size())
                   .arg(FModel->rowCount())
            << QString();
    for (std::size_t i = 0; i < plan.size() && i < static_cast<std::size_t>(kListedAtMost); ++i)
        preview << Identity(FModel->Item(plan[i].index)) + QStringLiteral(": ") + Quoted(plan[i].before) +
                       QStringLiteral(" → ") + Quoted(plan[i].after);
    if (plan.size() > static_cast<std::size_t>(kListedAtMost))
        preview << tr("and %1 more").arg(plan.size() - kListedAtMost);
    preview << QString() << tr("Edit ▸ Undo takes the whole replace back.");
    if (FDialogs.Ask(this, preview.join(QLatin1Char('\n')), {tr("Cancel"), tr("Replace")}, 0) != 1)
        return;
    std::vector<std::uint32_t> items;
    std::vector<std::string> after;
    for (TReplacement& r : plan) {
        items.push_back(static_cast<std::uint32_t>(r.index));
        after.push_back(std::move(r.after));
    }
    Change(items, after, tr("Replace %1 with \"%2\"").arg(Quoted(query.pattern), edtReplace->text()));
    lblStatus->setText(tr("Replaced %1 matches in %2 translations.").arg(count).arg(items.size()));
}

}  // namespace glossmith
