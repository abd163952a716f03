// SPDX-License-Identifier: MIT
// The check's window: its findings as a table (check, item, line, message),
// sortable, filtered by check, copied or saved as text, with the summary and
// the characters the game's fonts may lack.
#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>

#include <set>

class QComboBox;
class QLabel;
class QPushButton;
class QTableView;

namespace glossmith {

class TDialogs;
class TFindingsModel;

// One finding of the check, taken apart.
struct TFinding {
    QString check, item, message;
    int line = 0;  // 0: no line
};
// A finding line of the check ("path:LINE: item FileName:ID: [check]
// message") taken apart; the whole line as its message where it is not one.
TFinding ParseFinding(const QString& path, const QString& line);

class TfrmCheck : public QDialog {
    Q_OBJECT

public:
    // findings: the check's lines, in the order it gave them.
    TfrmCheck(TDialogs& dialogs, const QString& path, const QStringList& findings, const QString& summary,
              const QString& missing, QWidget* parent);

    // The findings shown, as the check wrote them, in the order shown.
    QStringList ShownLines() const;

    QLabel* lblSummary;
    QLabel* lblMissing;
    QComboBox* cbxCheck;
    QTableView* grdFindings;
    QPushButton* btnCopy;
    QPushButton* btnSave;
    QPushButton* btnClose;

signals:
    // A finding was double-clicked: its item in the file checked.
    void OpenItem(const QString& path, const QString& fileName, int id);

public slots:
    // The selected rows, or all shown when none is selected, to the clipboard.
    void btnCopyClick();
    void btnSaveClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    std::set<QString> FillModel(const QString& path, const QStringList& findings);
    void BuildGrid();
    void BuildButtons();
    void LayOut(QLabel* filterLabel);
    QStringList SelectedLines() const;

    TDialogs& FDialogs;
    QString FPath;
    QStringList FFindings;
    QString FSummary, FMissing;
    TFindingsModel* FModel;
};

}  // namespace glossmith
