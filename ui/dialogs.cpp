// SPDX-License-Identifier: MIT
#include "ui/dialogs.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QGridLayout>
#include <QScrollArea>
#include <QFontMetrics>
#include <algorithm>
#include <memory>

#include "formats/registry.h"
#include "ui/placement.h"

namespace glossmith {

namespace {

QString AllFiles()
{
    return QApplication::translate("TDialogs", "All files (*)");
}

// The text of a box: at most a screenful of lines.
QString FittedText(QWidget* parent, const QString& text)
{
    const QSize available = parent ? AvailableClientSize(parent->window()) : QSize(1024, 768);
    const QFontMetrics metrics(parent ? parent->font() : QApplication::font());
    // Room for the title bar, the buttons and the margins.
    const int lines = std::max(5, (available.height() - 160) / std::max(1, metrics.lineSpacing()));
    return LimitLines(text, lines, metrics, std::max(100, available.width() - 120));
}

// A message box centred on its parent window, frame included, and no larger
// than the screen; its text is plain (a path holding "<i>" or "&nbsp;" shows
// as it is) and can be selected and copied. Its size is only settled in its
// own showEvent, so it is placed there, before the window system shows it.
class TMessageBox : public QMessageBox {
public:
    TMessageBox(Icon icon, QWidget* parent, const QString& text)
        : QMessageBox(icon, parent ? parent->window()->windowTitle() : QString(), FittedText(parent, text), NoButton,
                      parent)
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
        auto* label = findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
        if (label)
            label->setMaximumWidth(std::max(100, available.width() - 120));
        QMessageBox::showEvent(event);
        // Taller than the screen all the same (lines that wrap many times):
        // the text scrolls, the buttons stay in view. Measured from the
        // label's wrapped height, which the box itself may not have taken
        // yet.
        if (label && label->wordWrap() && !findChild<QScrollArea*>())
            if (auto* grid = qobject_cast<QGridLayout*>(layout())) {
                const int labelWidth = label->width();
                const int needed = label->heightForWidth(labelWidth);
                const int rest = std::max(0, height() - label->height());
                const int room = std::max(60, available.height() - rest);
                if (needed > room) {
                    int row = 0, column = 0, rows = 0, columns = 0;
                    grid->getItemPosition(grid->indexOf(label), &row, &column, &rows, &columns);
                    grid->removeWidget(label);
                    auto* area = new QScrollArea(this);
                    area->setObjectName(QStringLiteral("scrText"));
                    area->setFrameShape(QFrame::NoFrame);
                    area->setWidgetResizable(true);
                    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
                    label->setMinimumWidth(labelWidth);
                    area->setWidget(label);
                    area->setFixedSize(labelWidth + area->verticalScrollBar()->sizeHint().width(), room);
                    grid->addWidget(area, row, column, rows, columns);
                    // Added to a box already shown: hidden until shown.
                    label->show();
                    area->show();
                    grid->activate();
                    setFixedSize(QSize(width() + area->verticalScrollBar()->sizeHint().width(), rest + room)
                                     .boundedTo(available));
                }
            }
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

namespace {

// "PO files (*.po)", "Exchange files (*.xml)", "PO templates (*.pot)",
// "CSV files (*.csv *.txt)": from the formats' table.
QString FilterOfRow(const TFormatRow& row)
{
    QString title = QString::fromUtf8(row.title);
    // A title of more words names the thing itself ("exchange file"); one
    // word a kind of file ("PO").
    title = title.contains(QLatin1Char(' ')) ? title.left(1).toUpper() + title.mid(1) + QLatin1Char('s')
                                             : title + QStringLiteral(" files");
    QStringList patterns;
    for (const QString& extension : QString::fromUtf8(row.extensions).split(QLatin1Char(' '), Qt::SkipEmptyParts))
        patterns << QStringLiteral("*.") + extension;
    if (row.sniff != nullptr)
        patterns << QStringLiteral("*.txt");
    return QApplication::translate("TDialogs", qPrintable(title)) + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) +
           QLatin1Char(')');
}

// The first extension of a format, with its dot.
QString ExtensionOf(TFormat format)
{
    return QLatin1Char('.') + QString::fromStdString(FormatExtension(format));
}

}  // namespace

QStringList NameFilters(TFileTypes types)
{
    switch (types) {
    case TFileTypes::Exchange:
        return {QApplication::translate("TDialogs", "XML files (*.xml)"), AllFiles()};
    case TFileTypes::Translation: {
        QStringList filters;
        for (const TFormatRow& row : Formats())
            filters << FilterOfRow(row);
        return filters << AllFiles();
    }
    case TFileTypes::Text:
        return {QApplication::translate("TDialogs", "Text files (*.txt)"), AllFiles()};
    }
    return {AllFiles()};
}

bool FormatOfFilter(const QString& filter, TFormat& format)
{
    for (const TFormatRow& row : Formats())
        if (filter == FilterOfRow(row)) {
            format = row.format;
            return true;
        }
    return false;
}

QString FilterOfFormat(TFormat format)
{
    return FilterOfRow(FormatRow(format));
}

bool FormatToRead(const QString& path, const QString& filter, TFormat& format)
{
    const std::string name = QDir::toNativeSeparators(path).toStdString();
    return FormatFromFileName(name, format) || FormatFromContent(name, format) || FormatOfFilter(filter, format);
}

bool FormatToWrite(QString& path, const QString& filter, TFormat& format)
{
    if (FormatFromFileName(path.toStdString(), format))
        return true;
    if (!FormatOfFilter(filter, format))
        return false;
    if (QFileInfo(path).suffix().isEmpty())
        path += ExtensionOf(format);
    return true;
}

QString NoFormatHint()
{
    QStringList extensions;
    for (const TFormatRow& row : Formats())
        extensions << ExtensionOf(row.format);
    return QApplication::translate("TDialogs",
                                   "cannot tell the file's format from its name; give it the extension of its format "
                                   "(%1) or choose its type in the dialog")
        .arg(extensions.join(QStringLiteral(", ")));
}

QString LimitLines(const QString& text, int maxLines, const QFontMetrics& metrics, int width)
{
    const QStringList paragraphs = text.split(QLatin1Char('\n'));
    // The first two paragraphs with text are always shown, however long
    // (the box scrolls): a heading and the first of what it lists. The
    // line that says how many more takes a line itself.
    constexpr int kAlwaysShown = 2;
    int used = 1, withText = 0;
    qsizetype kept = 0;
    for (; kept < paragraphs.size(); ++kept) {
        // A long paragraph wraps; a very long one is not measured whole.
        const QString& paragraph = paragraphs[kept];
        const int advance = metrics.horizontalAdvance(paragraph.left(2000));
        const int lines = std::max(1, (advance + width - 1) / std::max(1, width));
        if (used + lines > maxLines && withText >= kAlwaysShown)
            break;
        used += lines;
        if (!paragraph.isEmpty())
            ++withText;
    }
    qsizetype more = 0;
    for (qsizetype i = kept; i < paragraphs.size(); ++i)
        if (!paragraphs[i].isEmpty())
            ++more;
    if (more == 0)
        return text;
    QStringList shown = paragraphs.mid(0, kept);
    while (!shown.isEmpty() && shown.constLast().isEmpty())
        shown.removeLast();
    shown << QString() << QApplication::translate("TDialogs", "and %1 more (see the log)").arg(more);
    return shown.join(QLatin1Char('\n'));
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
