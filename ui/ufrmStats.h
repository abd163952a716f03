// SPDX-License-Identifier: MIT
// The statistics' window: per data file the items, translated, untranslated
// and not final, with the translated share as a bar; the total above.
#pragma once

#include <QDialog>

#include "batch/stats.h"

class QLabel;
class QPushButton;
class QTableWidget;

namespace glossmith {

class TfrmStats : public QDialog {
    Q_OBJECT

public:
    TfrmStats(const QString& path, const TStats& stats, QWidget* parent);

    QLabel* lblTotal;
    QTableWidget* grdFiles;
    QPushButton* btnClose;

    enum TColumn { colFile, colItems, colTranslated, colUntranslated, colFuzzy, colShare, colCount };

signals:
    // A data file was double-clicked: its name in the file counted.
    void OpenDataFile(const QString& path, const QString& fileName);

protected:
    void showEvent(QShowEvent* event) override;
};

}  // namespace glossmith
