#include "ui/dialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <memory>

namespace glossmith {

namespace {

// Exchange files: XML files first, then everything.
QFileDialog* ExchangeFileDialog(QWidget* parent, QFileDialog::AcceptMode mode, const QString& fileName)
{
    auto* dialog = new QFileDialog(parent);
    dialog->setAcceptMode(mode);
    dialog->setFileMode(mode == QFileDialog::AcceptSave ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog->setDefaultSuffix(QStringLiteral("xml"));
    dialog->setNameFilters({QFileDialog::tr("XML files (*.xml)"), QFileDialog::tr("All files (*)")});
    dialog->selectFile(fileName);
    dialog->setSizeGripEnabled(true);
    return dialog;
}

std::optional<QString> RunFileDialog(QFileDialog* dialog)
{
    std::unique_ptr<QFileDialog> owner(dialog);
    if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty())
        return std::nullopt;
    return dialog->selectedFiles().constFirst();
}

}  // namespace

std::optional<QString> TQtDialogs::PickFolder(QWidget* parent, const QString& title)
{
    auto* dialog = new QFileDialog(parent, title);
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly, true);
    return RunFileDialog(dialog);
}

std::optional<QString> TQtDialogs::OpenFile(QWidget* parent, const QString& fileName)
{
    return RunFileDialog(ExchangeFileDialog(parent, QFileDialog::AcceptOpen, fileName));
}

std::optional<QString> TQtDialogs::SaveFile(QWidget* parent, const QString& fileName)
{
    // QFileDialog asks before overwriting unless told otherwise.
    return RunFileDialog(ExchangeFileDialog(parent, QFileDialog::AcceptSave, fileName));
}

void TQtDialogs::ShowError(QWidget* parent, const QString& text)
{
    QMessageBox::critical(parent, parent ? parent->window()->windowTitle() : QString(), text);
}

void TQtDialogs::ShowInformation(QWidget* parent, const QString& text)
{
    QMessageBox::information(parent, parent ? parent->window()->windowTitle() : QString(), text);
}

}  // namespace glossmith
