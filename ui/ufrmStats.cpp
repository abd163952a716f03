// SPDX-License-Identifier: MIT
#include "ui/ufrmStats.h"

#include <QApplication>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "ui/placement.h"

namespace glossmith {

namespace {

// The translated share, in tenths of a percent, drawn as a progress bar.
class TShareDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Draws in two passes: the ordinary cell first, for its background and selection, then the bar
    // on top.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyleOptionViewItem background = option;
        initStyleOption(&background, index);
        // The bar writes the text itself; left here, it would also be drawn underneath.
        background.text.clear();
        QApplication::style()->drawControl(QStyle::CE_ItemViewItem, &background, painter, option.widget);
        QStyleOptionProgressBar bar;
        bar.rect = option.rect.adjusted(2, 2, -2, -2);
        bar.minimum = 0;
        bar.maximum = 1000;
        bar.progress = index.data(Qt::UserRole).toInt();
        bar.text = index.data(Qt::DisplayRole).toString();
        bar.textVisible = true;
        bar.state = option.state | QStyle::State_Horizontal;
        QApplication::style()->drawControl(QStyle::CE_ProgressBar, &bar, painter, option.widget);
    }
};

// A cell that sorts by its number.
QTableWidgetItem* Number(std::size_t n)
{
    auto* item = new QTableWidgetItem;
    // Stored as a number, not a string, so that 9 sorts before 10.
    item->setData(Qt::DisplayRole, static_cast<qulonglong>(n));
    item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return item;
}

// The share's cell sorts by the share, not by its text.
class TShareItem : public QTableWidgetItem {
public:
    using QTableWidgetItem::QTableWidgetItem;
    // Compared as text, "100.0 %" would come before "87.3 %"; the stored values 1000 and 873 give
    // the right order.
    bool operator<(const QTableWidgetItem& other) const override
    {
        return data(Qt::UserRole).toInt() < other.data(Qt::UserRole).toInt();
    }
};

// Integer arithmetic keeps exactly one decimal: 873 becomes "87.3 %", 5 becomes "0.5 %" and 1000
// becomes "100.0 %".
QString Share(std::size_t perMille)
{
    return QStringLiteral("%1.%2 %").arg(perMille / 10).arg(perMille % 10);
}

}  // namespace

TfrmStats::TfrmStats(const QString& path, const TStats& stats, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmStats"));
    setWindowTitle(tr("Statistics: %1").arg(QFileInfo(path).fileName()));
    setAttribute(Qt::WA_DeleteOnClose);
    setSizeGripEnabled(true);

    const TCounts& t = stats.total;
    lblTotal = new QLabel(tr("%1 data files, %2 items: %3 translated, %4 untranslated, %5 not final (%6 translated)")
                              .arg(stats.files.size())
                              .arg(t.items)
                              .arg(t.translated)
                              .arg(t.untranslated)
                              .arg(t.fuzzy)
                              .arg(Share(t.PerMille())),
                          this);
    lblTotal->setObjectName(QStringLiteral("lblTotal"));
    lblTotal->setTextFormat(Qt::PlainText);
    lblTotal->setWordWrap(true);
    lblTotal->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);

    grdFiles = new QTableWidget(static_cast<int>(stats.files.size()), colCount, this);
    grdFiles->setObjectName(QStringLiteral("grdFiles"));
    grdFiles->setHorizontalHeaderLabels(
        {tr("Data file"), tr("Items"), tr("Translated"), tr("Untranslated"), tr("Not final"), tr("Translated share")});
    grdFiles->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grdFiles->setSelectionBehavior(QAbstractItemView::SelectRows);
    grdFiles->verticalHeader()->hide();
    grdFiles->setItemDelegateForColumn(colShare, new TShareDelegate(grdFiles));
    for (int row = 0; row < static_cast<int>(stats.files.size()); ++row) {
        const auto& [name, counts] = stats.files[static_cast<std::size_t>(row)];
        grdFiles->setItem(row, colFile, new QTableWidgetItem(QString::fromStdString(name)));
        grdFiles->setItem(row, colItems, Number(counts.items));
        grdFiles->setItem(row, colTranslated, Number(counts.translated));
        grdFiles->setItem(row, colUntranslated, Number(counts.untranslated));
        grdFiles->setItem(row, colFuzzy, Number(counts.fuzzy));
        auto* share = new TShareItem(Share(counts.PerMille()));
        share->setData(Qt::UserRole, static_cast<int>(counts.PerMille()));
        grdFiles->setItem(row, colShare, share);
    }
    grdFiles->setSortingEnabled(true);
    grdFiles->sortByColumn(colFile, Qt::AscendingOrder);  // A to Z, as the header's mark says
    grdFiles->resizeColumnsToContents();
    grdFiles->setColumnWidth(colShare, 140);
    // A long path does not push the share out of view; its tooltip names it whole.
    grdFiles->setColumnWidth(colFile, std::min(grdFiles->columnWidth(colFile), 260));
    for (int row = 0; row < grdFiles->rowCount(); ++row)
        grdFiles->item(row, colFile)->setToolTip(grdFiles->item(row, colFile)->text());
    // A double-click opens the data file's items in the translation workbench.
    connect(grdFiles, &QTableWidget::cellDoubleClicked, this, [this, path](int row) {
        emit OpenDataFile(path, grdFiles->item(row, colFile)->text());
    });
    grdFiles->horizontalHeader()->setStretchLastSection(true);

    btnClose = new QPushButton(tr("Close"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    connect(btnClose, &QPushButton::clicked, this, &QDialog::close);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnClose);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lblTotal);
    layout->addWidget(grdFiles, 1);
    layout->addLayout(buttons);
    // What a screen reader calls each control.
    lblTotal->setAccessibleName(tr("Total"));
    grdFiles->setAccessibleName(tr("Data files"));
    btnClose->setAccessibleName(tr("Close"));
    resize(640, 400);
}

void TfrmStats::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Runs at each show event, after the base class has handled it, so the size set in the
    // constructor is only a starting point.
    FitAndCentre(this);
}

}  // namespace glossmith
