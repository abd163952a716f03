// SPDX-License-Identifier: MIT
#include "ui/ufrmCheck.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QSaveFile>
#include <QAbstractTableModel>
#include <QAction>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "batch/check.h"
#include "formats/common.h"
#include "ui/dialogs.h"
#include "ui/placement.h"

namespace glossmith {

namespace {

// The order must match the header labels and the order in which the constructor appends a row's
// cells; colCount stays last, as it gives the model its width.
enum TColumn { colCheck, colItem, colLine, colMessage, colCount };
// The finding's whole line, kept with its first cell.
constexpr int kLineRole = Qt::UserRole + 1;

}  // namespace

// The findings as a table: each finding's parts once, in plain vectors (a
// hundred thousand findings take a few megabytes), and the rows shown as a
// list of findings, filtered by check and sorted without copying them.
class TFindingsModel : public QAbstractTableModel {
public:
    struct TRow {
        TFinding finding;
        QString line;  // as the check wrote it
        std::string fileName;
        std::int32_t id = 0;
        bool identified = false;
    };
    std::vector<TRow> rows;
    std::vector<std::uint32_t> shown;

    using QAbstractTableModel::QAbstractTableModel;
    int rowCount(const QModelIndex& parent = {}) const override
    {
        return parent.isValid() ? 0 : static_cast<int>(shown.size());
    }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : colCount; }
    const TRow& Row(int row) const { return rows[shown[static_cast<std::size_t>(row)]]; }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid())
            return {};
        const TRow& r = Row(index.row());
        if (role == kLineRole)
            return r.line;
        if (role == Qt::ToolTipRole && (index.column() == colItem || index.column() == colMessage))
            return index.column() == colItem ? r.finding.item : r.finding.message;
        if (role != Qt::DisplayRole)
            return {};
        switch (index.column()) {
        case colCheck: return r.finding.check;
        case colItem: return r.finding.item;
        case colLine: return r.finding.line > 0 ? QVariant(r.finding.line) : QVariant();
        case colMessage: return r.finding.message;
        default: return {};
        }
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
            return {};
        switch (section) {
        case colCheck: return TfrmCheck::tr("Check");
        case colItem: return TfrmCheck::tr("Item");
        case colLine: return TfrmCheck::tr("Line");
        case colMessage: return TfrmCheck::tr("Message");
        default: return {};
        }
    }
    // The rows of one check (empty: all), in the order sorted last.
    void Filter(const QString& check)
    {
        beginResetModel();
        shown.clear();
        for (std::size_t i = 0; i < rows.size(); ++i)
            if (check.isEmpty() || rows[i].finding.check == check)
                shown.push_back(static_cast<std::uint32_t>(i));
        Order();
        endResetModel();
    }
    void sort(int column, Qt::SortOrder order) override
    {
        emit layoutAboutToBeChanged();
        FColumn = column;
        FOrder = order;
        const QModelIndexList before = persistentIndexList();
        std::vector<std::uint32_t> was;
        for (const QModelIndex& i : before)
            was.push_back(shown[static_cast<std::size_t>(i.row())]);
        Order();
        std::vector<int> rowOf(rows.size(), -1);
        for (std::size_t r = 0; r < shown.size(); ++r)
            rowOf[shown[r]] = static_cast<int>(r);
        QModelIndexList after;
        for (std::size_t k = 0; k < was.size(); ++k)
            after << index(rowOf[was[k]], before[static_cast<int>(k)].column());
        changePersistentIndexList(before, after);
        emit layoutChanged();
    }

private:
    // Items by data file, then by ID as a number; lines as numbers; the
    // order the check gave them among equals, and while no column is chosen.
    void Order()
    {
        if (FColumn < 0) {
            std::sort(shown.begin(), shown.end());
            return;
        }
        const auto less = [this](std::uint32_t a, std::uint32_t b) {
            const TRow& x = rows[a];
            const TRow& y = rows[b];
            switch (FColumn) {
            case colCheck: return x.finding.check < y.finding.check;
            case colItem:
                if (x.identified != y.identified || !x.identified)
                    return x.identified != y.identified ? !x.identified : x.finding.item < y.finding.item;
                return x.fileName != y.fileName ? x.fileName < y.fileName : x.id < y.id;
            case colLine: return x.finding.line < y.finding.line;
            default: return x.finding.message < y.finding.message;
            }
        };
        std::sort(shown.begin(), shown.end());
        if (FOrder == Qt::AscendingOrder)
            std::stable_sort(shown.begin(), shown.end(), less);
        else
            std::stable_sort(shown.begin(), shown.end(), [&](std::uint32_t a, std::uint32_t b) { return less(b, a); });
    }
    int FColumn = -1;
    Qt::SortOrder FOrder = Qt::AscendingOrder;
};

TFinding ParseFinding(const QString& path, const QString& line)
{
    TFinding finding;
    finding.message = line;
    if (!line.startsWith(path))
        return finding;
    int at = static_cast<int>(path.size());
    // The digit test tells a line number from the colon that opens the item mark; without a
    // number, at stays on that colon.
    if (at < line.size() && line[at] == QLatin1Char(':') && at + 1 < line.size() && line[at + 1].isDigit()) {
        int end = at + 1;
        while (end < line.size() && line[end].isDigit())
            ++end;
        finding.line = line.mid(at + 1, end - at - 1).toInt();
        at = end;
    }
    const QString itemMark = QStringLiteral(": item ");
    if (line.mid(at, itemMark.size()) != itemMark)
        return TFinding{{}, {}, line, 0};
    at += static_cast<int>(itemMark.size());
    const int checkAt = static_cast<int>(line.indexOf(QStringLiteral(": ["), at));
    const int checkEnd = checkAt < 0 ? -1 : static_cast<int>(line.indexOf(QLatin1Char(']'), checkAt));
    if (checkEnd < 0)
        return TFinding{{}, {}, line, 0};
    finding.item = line.mid(at, checkAt - at);
    finding.check = line.mid(checkAt + 3, checkEnd - checkAt - 3);
    finding.message = line.mid(checkEnd + 1).trimmed();
    return finding;
}

TfrmCheck::TfrmCheck(TDialogs& dialogs, const QString& path, const QStringList& findings, const QString& summary,
                     const QString& missing, QWidget* parent)
    : QDialog(parent), FDialogs(dialogs), FPath(path), FFindings(findings), FSummary(summary), FMissing(missing)
{
    setObjectName(QStringLiteral("frmCheck"));
    setWindowTitle(tr("Check: %1").arg(QFileInfo(path).fileName()));
    setAttribute(Qt::WA_DeleteOnClose);
    setSizeGripEnabled(true);

    const auto label = [this](const char* name, const QString& text) {
        auto* l = new QLabel(text, this);
        l->setObjectName(QString::fromLatin1(name));
        l->setTextFormat(Qt::PlainText);
        l->setWordWrap(true);
        l->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        return l;
    };
    lblSummary = label("lblSummary", summary);
    lblMissing = label("lblMissing", missing);
    lblMissing->setVisible(!missing.isEmpty());

    FModel = new TFindingsModel(this);
    const std::set<QString> checks = FillModel(path, findings);
    FModel->Filter(QString());
    auto* filterLabel = new QLabel(tr("Sh&ow:"), this);
    cbxCheck = new QComboBox(this);
    cbxCheck->setObjectName(QStringLiteral("cbxCheck"));
    cbxCheck->addItem(tr("all checks"), QString());
    for (const QString& check : checks)
        cbxCheck->addItem(check, check);
    filterLabel->setBuddy(cbxCheck);
    connect(cbxCheck, &QComboBox::currentIndexChanged, this,
            [this] { FModel->Filter(cbxCheck->currentData().toString()); });

    BuildGrid();
    BuildButtons();
    LayOut(filterLabel);
    resize(720, 420);
}

// One row a finding, and the names of the checks that found something.
std::set<QString> TfrmCheck::FillModel(const QString& path, const QStringList& findings)
{
    std::set<QString> checks;
    FModel->rows.reserve(static_cast<std::size_t>(findings.size()));
    const QString shownPath = QDir::toNativeSeparators(path);
    for (const QString& line : findings) {
        TFindingsModel::TRow row;
        row.finding = ParseFinding(shownPath, line);
        row.line = line;
        row.identified = ParseItemIdentity(row.finding.item.toStdString(), row.fileName, row.id);
        if (!row.finding.check.isEmpty())
            checks.insert(row.finding.check);
        FModel->rows.push_back(std::move(row));
    }
    return checks;
}

// The table of findings.
void TfrmCheck::BuildGrid()
{
    grdFindings = new QTableView(this);
    grdFindings->setObjectName(QStringLiteral("grdFindings"));
    grdFindings->setModel(FModel);
    grdFindings->setSortingEnabled(true);
    grdFindings->sortByColumn(-1, Qt::AscendingOrder);  // as the check gave them until a header is clicked
    grdFindings->setSelectionBehavior(QAbstractItemView::SelectRows);
    grdFindings->setWordWrap(false);
    grdFindings->verticalHeader()->hide();
    grdFindings->horizontalHeader()->setStretchLastSection(true);
    grdFindings->setColumnWidth(colCheck, 90);
    // The item named whole: as wide as the widest (sampled on a large list).
    int itemWidth = 150;
    const QFontMetrics metrics = grdFindings->fontMetrics();
    const std::size_t step = std::max<std::size_t>(1, FModel->rows.size() / 5000);
    for (std::size_t i = 0; i < FModel->rows.size(); i += step)
        itemWidth = std::max(itemWidth, metrics.horizontalAdvance(FModel->rows[i].finding.item) + 16);
    grdFindings->setColumnWidth(colItem, std::min(itemWidth, 480));
    grdFindings->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    grdFindings->verticalHeader()->setDefaultSectionSize(metrics.height() + 6);
    // A double-click opens the item in the translation workbench.
    connect(grdFindings, &QTableView::doubleClicked, this, [this](const QModelIndex& index) {
        const TFindingsModel::TRow& row = FModel->Row(index.row());
        if (row.identified)
            emit OpenItem(FPath, QString::fromStdString(row.fileName), row.id);
    });
    // Ctrl+C copies whole rows, as "Copy" does.
    auto* copy = new QAction(this);
    copy->setShortcut(QKeySequence::Copy);
    copy->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    grdFindings->addAction(copy);
    connect(copy, &QAction::triggered, this, &TfrmCheck::btnCopyClick);
    grdFindings->setColumnWidth(colLine, 60);
}

void TfrmCheck::BuildButtons()
{
    btnCopy = new QPushButton(tr("&Copy"), this);
    btnCopy->setObjectName(QStringLiteral("btnCopy"));
    btnSave = new QPushButton(tr("&Save as text…"), this);
    btnSave->setObjectName(QStringLiteral("btnSave"));
    btnClose = new QPushButton(tr("Close"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    connect(btnCopy, &QPushButton::clicked, this, &TfrmCheck::btnCopyClick);
    connect(btnSave, &QPushButton::clicked, this, &TfrmCheck::btnSaveClick);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::close);
    btnClose->setAutoDefault(false);
    btnCopy->setAutoDefault(false);
    btnSave->setAutoDefault(false);
}

// The controls in their rows, and what a screen reader calls each.
void TfrmCheck::LayOut(QLabel* filterLabel)
{
    auto* filterRow = new QHBoxLayout;
    filterRow->addWidget(filterLabel);
    filterRow->addWidget(cbxCheck);
    filterRow->addStretch();
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnCopy);
    buttons->addWidget(btnSave);
    buttons->addStretch();
    buttons->addWidget(btnClose);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lblSummary);
    layout->addWidget(lblMissing);
    layout->addLayout(filterRow);
    layout->addWidget(grdFindings, 1);
    layout->addLayout(buttons);
    // What a screen reader calls each control.
    lblSummary->setAccessibleName(tr("Summary"));
    lblMissing->setAccessibleName(tr("Characters the game's fonts may lack"));
    filterLabel->setAccessibleName(tr("Show"));
    cbxCheck->setAccessibleName(tr("Show the findings of"));
    grdFindings->setAccessibleName(tr("Findings"));
    btnCopy->setAccessibleName(tr("Copy"));
    btnSave->setAccessibleName(tr("Save as text"));
    btnClose->setAccessibleName(tr("Close"));
}

void TfrmCheck::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    FitAndCentre(this);
}

QStringList TfrmCheck::ShownLines() const
{
    QStringList lines;
    for (int row = 0; row < FModel->rowCount(); ++row)
        lines << FModel->Row(row).line;
    return lines;
}

QStringList TfrmCheck::SelectedLines() const
{
    // The column matters: only the first cell of a row carries kLineRole. With nothing selected,
    // all the shown lines are taken instead.
    QModelIndexList rows = grdFindings->selectionModel()->selectedRows(colCheck);
    if (rows.isEmpty())
        return ShownLines();
    // The selection model does not promise the rows in table order, so they are sorted by their
    // place in the view.
    std::sort(rows.begin(), rows.end(), [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    QStringList lines;
    for (const QModelIndex& index : rows)
        lines << index.data(kLineRole).toString();
    return lines;
}

void TfrmCheck::btnCopyClick()
{
    QApplication::clipboard()->setText(SelectedLines().join(QLatin1Char('\n')) + QLatin1Char('\n'));
}

void TfrmCheck::btnSaveClick()
{
    TFileRequest request;
    request.title = tr("Save the check's findings");
    // Suggests a name next to the checked file: team-fr.xml becomes team-fr-check.txt. Only the
    // last suffix is dropped, so a.b.xml becomes a.b-check.txt.
    request.fileName = QFileInfo(FPath).absoluteDir().filePath(QFileInfo(FPath).completeBaseName() + QStringLiteral("-check.txt"));
    request.types = TFileTypes::Text;
    // No value means that no file was chosen, and nothing is written. Unlike copying, saving
    // ignores the selection.
    const std::optional<QString> file = FDialogs.SaveFile(this, request);
    if (!file)
        return;
    // Every finding shown, then the summary, as the command line writes them.
    QStringList lines = ShownLines();
    lines << FSummary;
    if (!FMissing.isEmpty())
        lines << FMissing;
    // QSaveFile writes to a temporary file and replaces the target only in commit, which is
    // reached only after the full byte count was written. On a failure before that, a file already
    // there keeps its contents.
    QSaveFile out(*file);
    const QByteArray text = (lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8();
    if (!out.open(QIODevice::WriteOnly) || out.write(text) != text.size() || !out.commit())
        FDialogs.ShowError(this, tr("%1: cannot write the file: %2").arg(QDir::toNativeSeparators(*file), out.errorString()));
}

}  // namespace glossmith
