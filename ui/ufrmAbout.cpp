// SPDX-License-Identifier: MIT
#include "ui/ufrmAbout.h"

#include <QDesktopServices>
#include <QFontDatabase>
#include <QMouseEvent>
#include <QPushButton>
#include <QUrl>
#include <QApplication>
#include <algorithm>
#include <climits>
#include <cmath>

#include "ui/build_config.h"
#include "ui/placement.h"
#include "ui/ufrmMain.h"
#include "ui/version.h"

namespace glossmith {

namespace {

constexpr int kWidth = 282;
// Below the Ok button, as the layout with every detail set has it.
constexpr int kBottomMargin = 34;

QFont FontOrSans(const QString& family, int pixelSize, bool bold = false)
{
    QFont font = QFontDatabase::families().contains(family) ? QFont(family)
                                                            : QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

// The largest font size up to the label's own at which its text, wrapped,
// fits into the label: the heading must not lose a line to a wider font.
void FitText(QLabel* label, int minPixelSize)
{
    QFont font = label->font();
    for (int size = font.pixelSize(); size > minPixelSize; --size) {
        font.setPixelSize(size);
        const QRect needed = QFontMetrics(font).boundingRect(QRect(0, 0, label->width(), INT_MAX),
                                                            Qt::AlignCenter | Qt::TextWordWrap, label->text());
        if (needed.height() <= label->height() && needed.width() <= label->width())
            break;
    }
    label->setFont(font);
}

// Relative luminance as the web's contrast rule measures it, 0 to 1.
double Luminance(const QColor& colour)
{
    const auto channel = [](double c) { return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) + 0.0722 * channel(colour.blueF());
}

double Contrast(const QColor& a, const QColor& b)
{
    const double la = Luminance(a), lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// colour where it stands out from background enough to be read (4.5:1),
// else the nearest lighter or darker shade of it that does, else text.
QColor Readable(QColor colour, const QColor& background, const QColor& text)
{
    const bool lighten = Luminance(background) < 0.5;
    for (int i = 0; i < 12 && Contrast(colour, background) < 4.5; ++i)
        colour = lighten ? colour.lighter(125) : colour.darker(125);
    return Contrast(colour, background) >= 4.5 ? colour : text;
}

void SetLink(QLabel* label)
{
    QFont font = label->font();
    font.setUnderline(true);
    label->setFont(font);
    label->setCursor(Qt::PointingHandCursor);
}

}  // namespace

TAuthorDetails TAuthorDetails::FromBuild()
{
    return {QString::fromUtf8(GLOSSMITH_AUTHOR_TOOLS), QString::fromUtf8(GLOSSMITH_AUTHOR_CREDIT),
            QString::fromUtf8(GLOSSMITH_AUTHOR_ICQ),   QString::fromUtf8(GLOSSMITH_AUTHOR_EMAIL),
            QString::fromUtf8(GLOSSMITH_AUTHOR_WEB),   QString::fromUtf8(GLOSSMITH_DONATE_URL),
            QString::fromUtf8(GLOSSMITH_LICENCE)};
}

void TClickLabel::mouseReleaseEvent(QMouseEvent* event)
{
    QLabel::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
}

TfrmAbout::TfrmAbout(const TAuthorDetails& details, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      FDonateUrl(details.donateUrl)
{
    setObjectName(QStringLiteral("frmAbout"));
    setWindowTitle(tr("About"));
    setFont(FontOrSans(QStringLiteral("MS Sans Serif"), 10));
    setAutoFillBackground(true);

    int y = PlaceHeading(details);
    y = PlaceContacts(details, y);
    y = PlaceParagraphs(details, y);

    Button1 = new QPushButton(tr("Ok"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setGeometry(103, y + 15, 75, 25);
    Button1->setDefault(true);
    Button1->setFocus();
    setFixedSize(kWidth, Button1->geometry().bottom() + 1 + kBottomMargin);

    connect(Label3, &TClickLabel::clicked, this, &TfrmAbout::Label3Click);
    connect(Label4, &TClickLabel::clicked, this, &TfrmAbout::Label4Click);
    connect(imgDonate, &TClickLabel::clicked, this, &TfrmAbout::imgDonateClick);
    connect(Button1, &QPushButton::clicked, this, &TfrmAbout::Button1Click);

    SetAccessibleNames();
    ApplyColours();
    FormCreate();
}

QLabel* TfrmAbout::NewLabel(const char* name, const QString& text)
{
    auto* l = new QLabel(text, this);
    l->setObjectName(QString::fromLatin1(name));
    l->setTextFormat(Qt::PlainText);
    return l;
}

TClickLabel* TfrmAbout::NewClickLabel(const char* name, const QString& text)
{
    auto* l = new TClickLabel(text, this);
    l->setObjectName(QString::fromLatin1(name));
    l->setTextFormat(Qt::PlainText);
    return l;
}

// The name, the version line, the credit lines and the donation picture;
// returns the first free row below them.
int TfrmAbout::PlaceHeading(const TAuthorDetails& details)
{
    lblName = NewLabel("lblName", QString());
    lblName->setGeometry(8, 8, 265, 57);
    lblName->setAlignment(Qt::AlignCenter);
    lblName->setWordWrap(true);
    lblName->setFont(FontOrSans(QStringLiteral("Arial"), 20, true));

    lbl_Verze = NewLabel("lbl_Verze", QString());
    lbl_Verze->setGeometry(24, 70, 233, 13);
    lbl_Verze->setAlignment(Qt::AlignCenter);
    QFont bold = font();
    bold.setBold(true);
    lbl_Verze->setFont(bold);

    // The parts below the version line follow each other from the top; a
    // part left empty takes no room, so that a window without the author's
    // details has no hole where they would be. With every detail set, the
    // parts are where the original layout has them. y is the first free row.
    int y = 91;

    // The two credit lines hold the project's own texts, so they are centred
    // in the window rather than placed for one particular text.
    const auto centredLine = [&](QLabel* l) {
        l->adjustSize();
        l->setGeometry((kWidth - l->width()) / 2, y, l->width(), l->height());
        l->setVisible(!l->text().isEmpty());
        if (!l->text().isEmpty())
            y += 16;
    };
    Label5 = NewLabel("Label5", details.tools);
    centredLine(Label5);
    Label2 = NewLabel("Label2", details.credit);
    centredLine(Label2);

    imgDonate = NewClickLabel("imgDonate", QString());
    imgDonate->setPixmap(QPixmap(QStringLiteral(":/images/donate.png")));
    imgDonate->setGeometry(67, y + 15, 147, 47);
    imgDonate->resize(imgDonate->sizeHint());
    imgDonate->setCursor(Qt::PointingHandCursor);
    imgDonate->setToolTip(details.donateUrl);
    imgDonate->setVisible(!details.donateUrl.isEmpty());
    if (!details.donateUrl.isEmpty())
        y = imgDonate->geometry().bottom() + 1 + 26;

    return y;
}

// Contact rows: a bold caption right-aligned against its value. A row whose
// value is empty is left out. Returns the first free row below them.
int TfrmAbout::PlaceContacts(const TAuthorDetails& details, int y)
{
    QFont bold = font();
    bold.setBold(true);
    int lastRow = -1;
    const auto row = [&](QLabel* caption, QLabel* value, int valueLeft, int pitch) {
        caption->setFont(bold);
        caption->adjustSize();
        value->adjustSize();
        const bool shown = !value->text().isEmpty();
        caption->setVisible(shown);
        value->setVisible(shown);
        if (!shown)
            return;
        const int top = lastRow < 0 ? y : lastRow + pitch;
        caption->move(valueLeft - 6 - caption->width(), top);
        value->setGeometry(valueLeft, top, std::min(value->width(), kWidth - valueLeft), value->height());
        lastRow = top;
    };
    Label7 = NewLabel("Label7", tr("ICQ:"));
    Label8 = NewLabel("Label8", details.icq);
    row(Label7, Label8, 126, 15);

    Label1 = NewLabel("Label1", tr("E-Mail:"));
    Label4 = NewClickLabel("Label4", details.email);
    SetLink(Label4);
    row(Label1, Label4, 116, 15);

    Label6 = NewLabel("Label6", tr("WWW:"));
    Label3 = NewClickLabel("Label3", details.web);
    Label3->setFont(FontOrSans(Label3->font().family(), 11));
    SetLink(Label3);
    row(Label6, Label3, 107, 16);
    if (lastRow >= 0)
        y = lastRow + 13;
    else if (!details.donateUrl.isEmpty())
        y -= 26;  // the picture's gap was kept for the rows

    return y;
}

// What the program is given under, and what it is built from; returns the
// first free row below.
int TfrmAbout::PlaceParagraphs(const TAuthorDetails& details, int y)
{
    const auto paragraph = [&](const char* name, const QString& text) {
        QLabel* l = NewLabel(name, text);
        l->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        l->setWordWrap(true);
        l->setVisible(!text.isEmpty());
        if (!text.isEmpty()) {
            l->setGeometry(8, y + 12, kWidth - 16, l->heightForWidth(kWidth - 16));
            y = l->geometry().bottom() + 1;
        }
        return l;
    };
    lblLicence = paragraph("lblLicence", details.licence);
    lblLibraries = paragraph("lblLibraries", tr("Uses pugixml (MIT licence),\n"
                                                "Qt %1 (GNU LGPL 3) and, in glossmith-cli,\n"
                                                "CLI11 (BSD 3-clause licence).")
                                                 .arg(QString::fromLatin1(qVersion())));

    return y;
}

void TfrmAbout::SetAccessibleNames()
{
    lblName->setAccessibleName(tr("Program"));
    lbl_Verze->setAccessibleName(tr("Version"));
    Label5->setAccessibleName(tr("Tools"));
    Label2->setAccessibleName(tr("Credit"));
    imgDonate->setAccessibleName(tr("Donate"));
    Label8->setAccessibleName(tr("ICQ"));
    Label4->setAccessibleName(tr("E-mail address"));
    Label3->setAccessibleName(tr("Web address"));
    lblLicence->setAccessibleName(tr("Licence"));
    lblLibraries->setAccessibleName(tr("Libraries"));
    Button1->setAccessibleName(tr("Ok"));
    for (QLabel* caption : {Label7, Label1, Label6})
        caption->setAccessibleName(caption->text().chopped(1));
}

// The window's background is the palette's base (white in a light palette,
// as the layout has it; dark in a dark one), and every text is of a colour
// that stands out from it: the teal heading, the blue links and the grey
// paragraphs take a lighter shade where the palette is dark.
void TfrmAbout::ApplyColours()
{
    const QPalette application = QApplication::palette(this);
    const QColor background = application.color(QPalette::Base);
    const QColor text = application.color(QPalette::Text);
    QPalette own = application;
    own.setColor(QPalette::Window, background);
    own.setColor(QPalette::WindowText, text);
    setPalette(own);
    const auto colour = [&](QLabel* label, const QColor& wanted) {
        QPalette palette = own;
        palette.setColor(QPalette::WindowText, Readable(wanted, background, text));
        label->setPalette(palette);
    };
    colour(lblName, QColor(0x00, 0x80, 0x80));
    colour(Label4, Qt::blue);
    colour(Label3, Qt::blue);
    // Between the text and the background, as readable as the rule asks.
    const QColor grey = QColor::fromRgbF(0.6 * text.redF() + 0.4 * background.redF(),
                                         0.6 * text.greenF() + 0.4 * background.greenF(),
                                         0.6 * text.blueF() + 0.4 * background.blueF());
    colour(lblLicence, grey);
    colour(lblLibraries, grey);
}

void TfrmAbout::changeEvent(QEvent* event)
{
    QDialog::changeEvent(event);
    // The user's palette changed (a dark theme chosen): not the window's own.
    if (event->type() == QEvent::ApplicationPaletteChange)
        ApplyColours();
}

void TfrmAbout::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    CentreWindow(this, parentWidget());
}

void TfrmAbout::FormCreate()
{
    lblName->setText(ApplicationTitle());
    FitText(lblName, 10);
    lbl_Verze->setText(VersionLine(ProgramFileVersion()));
}

// The web and e-mail labels show their targets, and the clicks open what
// they show.
void TfrmAbout::Label3Click()
{
    if (!Label3->text().isEmpty())
        QDesktopServices::openUrl(QUrl::fromUserInput(Label3->text()));
}

void TfrmAbout::Label4Click()
{
    if (!Label4->text().isEmpty())
        QDesktopServices::openUrl(QUrl(QStringLiteral("mailto:") + Label4->text()));
}

void TfrmAbout::imgDonateClick()
{
    if (!FDonateUrl.isEmpty())
        QDesktopServices::openUrl(QUrl::fromUserInput(FDonateUrl));
}

void TfrmAbout::Button1Click()
{
    accept();
}

}  // namespace glossmith
