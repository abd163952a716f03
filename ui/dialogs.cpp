#include "ui/dialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <memory>

#include "ui/placement.h"

namespace glossmith {

namespace {

// A message box centred on its parent window, frame included. Its size is
// only settled in its own showEvent, so it is placed there, before the
// window system shows it.
class TMessageBox : public QMessageBox {
public:
    TMessageBox(Icon icon, QWidget* parent, const QString& text)
        : QMessageBox(icon, parent ? parent->window()->windowTitle() : QString(), text, NoButton, parent)
    {
    }

protected:
    void showEvent(QShowEvent* event) override
    {
        QMessageBox::showEvent(event);
        CentreWindow(this, parentWidget());
    }
};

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
    TMessageBox box(QMessageBox::Critical, parent, text);
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
}

bool TQtDialogs::AskStop(QWidget* parent, const QString& text)
{
    TMessageBox box(QMessageBox::Question, parent, text);
    QPushButton* stop = box.addButton(QMessageBox::tr("Stop"), QMessageBox::DestructiveRole);
    QPushButton* keep = box.addButton(QMessageBox::tr("Keep running"), QMessageBox::RejectRole);
    box.setDefaultButton(keep);
    box.setEscapeButton(keep);
    box.exec();
    return box.clickedButton() == stop;
}

void TQtDialogs::ShowInformation(QWidget* parent, const QString& text)
{
    TMessageBox box(QMessageBox::Information, parent, text);
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
}

}  // namespace glossmith
