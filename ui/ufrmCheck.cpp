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
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>
#include <set>

#include "batch/check.h"
#include "ui/dialogs.h"
#include "ui/placement.h"

namespace glossmith {

namespace {

enum TColumn { colCheck, colItem, colLine, colMessage, colCount };
// The finding's whole line, kept with its first cell.
constexpr int kLineRole = Qt::UserRole + 1;

}  // namespace

TFinding ParseFinding(const QString& path, const QString& line)
{
    TFinding finding;
    finding.message = line;
    if (!line.startsWith(path))
        return finding;
    int at = static_cast<int>(path.size());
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

    FModel = new QStandardItemModel(0, colCount, this);
    FModel->setHorizontalHeaderLabels({tr("Check"), tr("Item"), tr("Line"), tr("Message")});
    std::set<QString> checks;
    for (const QString& line : findings) {
        const TFinding f = ParseFinding(QDir::toNativeSeparators(path), line);
        QList<QStandardItem*> row;
        auto* check = new QStandardItem(f.check);
        check->setData(line, kLineRole);
        row << check << new QStandardItem(f.item);
        auto* number = new QStandardItem;
        if (f.line > 0)
            number->setData(f.line, Qt::DisplayRole);
        row << number << new QStandardItem(f.message);
        for (QStandardItem* cell : row)
            cell->setEditable(false);
        FModel->appendRow(row);
        if (!f.check.isEmpty())
            checks.insert(f.check);
    }
    FFilter = new QSortFilterProxyModel(this);
    FFilter->setSourceModel(FModel);
    FFilter->setFilterKeyColumn(colCheck);

    auto* filterLabel = new QLabel(tr("&Show:"), this);
    cbxCheck = new QComboBox(this);
    cbxCheck->setObjectName(QStringLiteral("cbxCheck"));
    cbxCheck->addItem(tr("all checks"), QString());
    for (const QString& check : checks)
        cbxCheck->addItem(check, check);
    filterLabel->setBuddy(cbxCheck);
    connect(cbxCheck, &QComboBox::currentIndexChanged, this, [this] {
        const QString check = cbxCheck->currentData().toString();
        FFilter->setFilterRegularExpression(
            check.isEmpty() ? QString() : QStringLiteral("^%1$").arg(QRegularExpression::escape(check)));
    });

    grdFindings = new QTableView(this);
    grdFindings->setObjectName(QStringLiteral("grdFindings"));
    grdFindings->setModel(FFilter);
    grdFindings->setSortingEnabled(true);
    grdFindings->sortByColumn(-1, Qt::AscendingOrder);  // as the check gave them until a header is clicked
    grdFindings->setSelectionBehavior(QAbstractItemView::SelectRows);
    grdFindings->setWordWrap(false);
    grdFindings->verticalHeader()->hide();
    grdFindings->horizontalHeader()->setStretchLastSection(true);
    grdFindings->setColumnWidth(colCheck, 90);
    grdFindings->setColumnWidth(colItem, 150);
    grdFindings->setColumnWidth(colLine, 60);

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
    resize(720, 420);
}

void TfrmCheck::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    FitAndCentre(this);
}

QStringList TfrmCheck::ShownLines() const
{
    QStringList lines;
    for (int row = 0; row < FFilter->rowCount(); ++row)
        lines << FFilter->index(row, colCheck).data(kLineRole).toString();
    return lines;
}

QStringList TfrmCheck::SelectedLines() const
{
    QModelIndexList rows = grdFindings->selectionModel()->selectedRows(colCheck);
    if (rows.isEmpty())
        return ShownLines();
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
    request.fileName = QFileInfo(FPath).absoluteDir().filePath(QFileInfo(FPath).completeBaseName() + QStringLiteral("-check.txt"));
    request.types = TFileTypes::Text;
    const std::optional<QString> file = FDialogs.SaveFile(this, request);
    if (!file)
        return;
    // Every finding shown, then the summary, as the command line writes them.
    QStringList lines = ShownLines();
    lines << FSummary;
    if (!FMissing.isEmpty())
        lines << FMissing;
    QSaveFile out(*file);
    const QByteArray text = (lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8();
    if (!out.open(QIODevice::WriteOnly) || out.write(text) != text.size() || !out.commit())
        FDialogs.ShowError(this, tr("%1: cannot write the file: %2").arg(QDir::toNativeSeparators(*file), out.errorString()));
}

}  // namespace glossmith
