#include "ui/dialogs.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <algorithm>
#include <memory>

#include "ui/placement.h"

namespace glossmith {

namespace {

// The file types of the translation dialogs, with their formats.
struct TFileType {
    const char* filter;
    TFormat format;
};
const TFileType kTranslationTypes[] = {
    {QT_TRANSLATE_NOOP("TDialogs", "Exchange files (*.xml)"), TFormat::Exchange},
    {QT_TRANSLATE_NOOP("TDialogs", "PO files (*.po)"), TFormat::Po},
    {QT_TRANSLATE_NOOP("TDialogs", "PO templates (*.pot)"), TFormat::Pot},
    {QT_TRANSLATE_NOOP("TDialogs", "XLIFF files (*.xlf *.xliff)"), TFormat::Xliff},
    {QT_TRANSLATE_NOOP("TDialogs", "CSV files (*.csv)"), TFormat::Csv},
    {QT_TRANSLATE_NOOP("TDialogs", "TSV files (*.tsv)"), TFormat::Tsv},
};

QString AllFiles()
{
    return QApplication::translate("TDialogs", "All files (*)");
}

// A message box centred on its parent window, frame included, and no larger
// than the screen; its text is plain (a path holding "<i>" or "&nbsp;" shows
// as it is) and can be selected and copied. Its size is only settled in its
// own showEvent, so it is placed there, before the window system shows it.
class TMessageBox : public QMessageBox {
public:
    TMessageBox(Icon icon, QWidget* parent, const QString& text)
        : QMessageBox(icon, parent ? parent->window()->windowTitle() : QString(), text, NoButton, parent)
    {
        setTextFormat(Qt::PlainText);
        setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    }

protected:
    void showEvent(QShowEvent* event) override
    {
        // A box sizes itself to its longest word, which a long path is: the
        // text may take no more than the screen's width (what does not fit
        // can still be selected and copied whole).
        // QMessageBox wraps a text only when its one line would be wider
        // than its own limit, measured without wrapping: the label keeps its
        // natural minimum width for that measure (a width of 1 made every
        // sentence look short, so none wrapped and a long one was cut off).
        const QSize available = AvailableClientSize(this);
        if (auto* label = findChild<QLabel*>(QStringLiteral("qt_msgbox_label")))
            label->setMaximumWidth(std::max(100, available.width() - 120));
        QMessageBox::showEvent(event);
        if (width() > available.width() || height() > available.height())
            setFixedSize(size().boundedTo(available));
        CentreWindow(this, parentWidget());
    }
};

// A file dialog that fits the screen and is centred on its parent.
class TFileDialog : public QFileDialog {
public:
    TFileDialog(QWidget* parent, const QString& title) : QFileDialog(parent, title)
    {
        // The widget dialog on every platform: the same look and keys
        // everywhere, and one that tests and scaled screens can rely on.
        setOption(QFileDialog::DontUseNativeDialog, QApplication::platformName() != QStringLiteral("windows"));
        setSizeGripEnabled(true);
    }

protected:
    void showEvent(QShowEvent* event) override
    {
        QFileDialog::showEvent(event);
        FitAndCentre(this);
    }
};

std::optional<QString> RunFileDialog(QFileDialog& dialog, TFileRequest& request)
{
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    request.filter = dialog.selectedNameFilter();
    return dialog.selectedFiles().constFirst();
}

void Prepare(QFileDialog& dialog, const TFileRequest& request)
{
    const QStringList filters = NameFilters(request.types);
    dialog.setNameFilters(filters);
    if (filters.contains(request.filter))
        dialog.selectNameFilter(request.filter);
    if (request.types == TFileTypes::Exchange)
        dialog.setDefaultSuffix(QStringLiteral("xml"));
    const QFileInfo start(request.fileName);
    if (start.isAbsolute())
        dialog.setDirectory(start.absolutePath());
    dialog.selectFile(start.isAbsolute() ? start.fileName() : request.fileName);
}

}  // namespace

QStringList NameFilters(TFileTypes types)
{
    switch (types) {
    case TFileTypes::Exchange:
        return {QApplication::translate("TDialogs", "XML files (*.xml)"), AllFiles()};
    case TFileTypes::Translation: {
        QStringList filters;
        for (const TFileType& type : kTranslationTypes)
            filters << QApplication::translate("TDialogs", type.filter);
        return filters << AllFiles();
    }
    case TFileTypes::Text:
        return {QApplication::translate("TDialogs", "Text files (*.txt)"), AllFiles()};
    }
    return {AllFiles()};
}

bool FormatOfChoice(const QString& path, const QString& filter, TFormat& format)
{
    for (const TFileType& type : kTranslationTypes)
        if (filter == QApplication::translate("TDialogs", type.filter)) {
            format = type.format;
            return true;
        }
    return FormatFromFileName(path.toStdString(), format);
}

QString FilterOfFormat(TFormat format)
{
    for (const TFileType& type : kTranslationTypes)
        if (type.format == format)
            return QApplication::translate("TDialogs", type.filter);
    return AllFiles();
}

std::optional<QString> TQtDialogs::PickFolder(QWidget* parent, const QString& title, const QString& start)
{
    TFileDialog dialog(parent, title);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    // Opens on the folder's parent with the folder selected, so that
    // "Choose" takes the folder itself again.
    const QFileInfo folder(start);
    if (!start.isEmpty() && folder.isDir()) {
        dialog.setDirectory(folder.absolutePath());
        dialog.selectFile(folder.fileName());
    }
    TFileRequest ignored;
    return RunFileDialog(dialog, ignored);
}

std::optional<QString> TQtDialogs::OpenFile(QWidget* parent, TFileRequest& request)
{
    TFileDialog dialog(parent, request.title);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(request.mustExist ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    Prepare(dialog, request);
    return RunFileDialog(dialog, request);
}

std::optional<QString> TQtDialogs::SaveFile(QWidget* parent, TFileRequest& request)
{
    // QFileDialog asks before overwriting unless told otherwise.
    TFileDialog dialog(parent, request.title);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    Prepare(dialog, request);
    return RunFileDialog(dialog, request);
}

void TQtDialogs::ShowError(QWidget* parent, const QString& text)
{
    TMessageBox box(QMessageBox::Critical, parent, text);
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
}

void TQtDialogs::ShowWarning(QWidget* parent, const QString& text)
{
    TMessageBox box(QMessageBox::Warning, parent, text);
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
}

void TQtDialogs::ShowInformation(QWidget* parent, const QString& text)
{
    TMessageBox box(QMessageBox::Information, parent, text);
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
}

int TQtDialogs::Ask(QWidget* parent, const QString& text, const QStringList& answers, int escape)
{
    TMessageBox box(QMessageBox::Question, parent, text);
    QList<QAbstractButton*> buttons;
    for (const QString& answer : answers)
        buttons << box.addButton(answer, QMessageBox::ActionRole);
    if (!buttons.isEmpty())
        box.setDefaultButton(static_cast<QPushButton*>(buttons.constFirst()));
    if (escape >= 0 && escape < buttons.size())
        box.setEscapeButton(buttons[escape]);
    box.exec();
    const auto chosen = buttons.indexOf(box.clickedButton());
    return chosen < 0 ? escape : static_cast<int>(chosen);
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

}  // namespace glossmith
