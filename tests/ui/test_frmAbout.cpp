// SPDX-License-Identifier: MIT
// The About window: title, version line and links.
#include <QApplication>
#include <QDesktopServices>
#include <QFile>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>
#include <QLabel>
#include <QPalette>
#include <algorithm>
#include <cmath>

#include "ui/ufrmAbout.h"
#include "ui/ufrmMain.h"
#include "ui/version.h"

using namespace glossmith;

// Checks the About window by building it from known author details, showing it, and reading back
// its texts, geometry and visibility. Link clicks are caught by URL handlers that are registered
// once for the whole run and feed one shared recorder, which is emptied before each test. Most
// tests wait until the window is exposed, since layout and visibility are only meaningful then.
// The metatype declaration lets the author details travel through a test data table.
Q_DECLARE_METATYPE(glossmith::TAuthorDetails)

// Stands in for the shell: records every address the window asks to open.
class TUrlRecorder : public QObject {
    Q_OBJECT

public:
    // Kept in the order of opening, so a test can compare the whole sequence at once.
    QList<QUrl> opened;

public slots:
    // QDesktopServices calls this by its name, "open", so it must remain a slot that takes one
    // QUrl.
    void open(const QUrl& url) { opened << url; }
};

class TestFrmAbout : public QObject {
    Q_OBJECT

private:
    // A member, so that it outlives each test function while the handlers point to it.
    TUrlRecorder FShell;

    static TAuthorDetails Example()
    {
        // The values are matched to the fields by position, so a change in the field order changes
        // what the tests show. The last one is empty: the full example has no licence line.
        return {"Example tools", "Made by Example Author", "123456", "author@example.org",
                "https://example.org/tools", "https://example.org/donate", ""};
    }

private slots:
    void initTestCase()
    {
        // The example's links use https and mailto. A scheme without a handler here would go to
        // the real desktop and start a browser or mail program.
        for (const char* scheme : {"http", "https", "mailto"})
            QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &FShell, "open");
    }

    void cleanupTestCase()
    {
        // The handlers hold a pointer to FShell, so they are removed before the test object goes
        // away.
        for (const char* scheme : {"http", "https", "mailto"})
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    }

    // Qt Test runs this before every test function and every data row, so no address is carried
    // over.
    void init() { FShell.opened.clear(); }

    void versionLine_data()
    {
        QTest::addColumn<bool>("hasVersion");
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("line");
        QTest::newRow("three parts") << true << "1.0.0" << "Version: 1.0.0";
        QTest::newRow("four parts, the fourth left out") << true << "2.5.13.4711" << "Version: 2.5.13";
        QTest::newRow("parts trimmed") << true << " 1 . 2 .\t3 " << "Version: 1.2.3";
        // Missing parts become empty but both dots stay: "1.2" gives "1", "2" and "", hence the
        // trailing dot.
        QTest::newRow("two parts") << true << "1.2" << "Version: 1.2.";
        QTest::newRow("one part") << true << "7" << "Version: 7..";
        QTest::newRow("empty part kept") << true << "1..3" << "Version: 1..3";
        QTest::newRow("empty text") << true << "" << "Version: ..";
        // Guards against filling the parts in one after another: with chained arg() calls, "%1"
        // and "%2" would be taken as places to fill, and the result would be "x.x.%3".
        QTest::newRow("placeholders stay text") << true << "%1.%2.x" << "Version: %1.%2.x";
        // No version at all gives an empty line, unlike an empty version text, which still gives
        // "Version: ..".
        QTest::newRow("no version") << false << "" << "";
    }

    void versionLine()
    {
        QFETCH(bool, hasVersion);
        QFETCH(QString, version);
        QFETCH(QString, line);
        QCOMPARE(VersionLine(hasVersion ? std::optional<QString>(version) : std::nullopt), line);
    }

    void showsTitleAndBuildVersion()
    {
        TfrmAbout about(Example());
        about.show();
        QVERIFY(QTest::qWaitForWindowExposed(&about));
        QCOMPARE(about.windowTitle(), QStringLiteral("About"));
        QCOMPARE(about.width(), 282);
        QCOMPARE(about.lblName->text(), ApplicationTitle());
        QCOMPARE(about.lbl_Verze->text(), QStringLiteral("Version: " GLOSSMITH_VERSION));
        QCOMPARE(about.Button1->text(), QStringLiteral("Ok"));
        // With every detail set, the parts stand where the original layout
        // has them; the libraries follow, then the button.
        QCOMPARE(about.imgDonate->geometry(), QRect(67, 138, 147, 47));
        // An x of -1 means that only the y is checked.
        const std::pair<QWidget*, QPoint> places[] = {
            {about.Label5, {-1, 91}}, {about.Label2, {-1, 107}}, {about.Label8, {126, 211}},
            {about.Label4, {116, 226}}, {about.Label3, {107, 242}},
        };
        for (const auto& [widget, place] : places) {
            QCOMPARE(widget->y(), place.y());
            if (place.x() >= 0)
                QCOMPARE(widget->x(), place.x());
        }
        QVERIFY(about.lblLibraries->isVisible());
        QVERIFY(about.lblLibraries->y() > about.Label3->geometry().bottom());
        // bottom() is the last row inside a rectangle, so 16 leaves 15 free rows: a label ending
        // at row 299 puts the button at 315.
        QCOMPARE(about.Button1->geometry(), QRect(103, about.lblLibraries->geometry().bottom() + 16, 75, 25));
        QCOMPARE(about.height(), about.Button1->geometry().bottom() + 1 + 34);

        // The heading fits its box whatever sans-serif stands in for Arial.
        const QRect needed = QFontMetrics(about.lblName->font())
                                 .boundingRect(QRect(0, 0, about.lblName->width(), 1000),
                                               Qt::AlignCenter | Qt::TextWordWrap, about.lblName->text());
        // The measuring box is 1000 high, so only the label's width forces wrapping and the result
        // is the height the text really needs.
        QVERIFY(needed.height() <= about.lblName->height());

        // Visible texts stay inside the window and do not overlap.
        const QList<QLabel*> labels = about.findChildren<QLabel*>();
        for (const QLabel* a : labels) {
            // Hidden labels still have a geometry, which must not count as an overlap.
            if (!a->isVisible())
                continue;
            QVERIFY2(about.rect().contains(a->geometry()), qPrintable(a->objectName()));
            for (const QLabel* b : labels)
                if (a != b && b->isVisible())
                    QVERIFY2(!a->geometry().intersects(b->geometry()),
                             qPrintable(a->objectName() + " overlaps " + b->objectName()));
        }
    }

    void linksOpenWhatTheyShow()
    {
        TfrmAbout about(Example());
        about.show();
        QVERIFY(QTest::qWaitForWindowExposed(&about));
        QCOMPARE(about.Label3->text(), QStringLiteral("https://example.org/tools"));
        QCOMPARE(about.Label4->text(), QStringLiteral("author@example.org"));
        QCOMPARE(about.Label8->text(), QStringLiteral("123456"));
        QTest::mouseClick(about.Label3, Qt::LeftButton);
        QTest::mouseClick(about.Label4, Qt::LeftButton);
        QTest::mouseClick(about.imgDonate, Qt::LeftButton);
        // The mail label shows the bare address; the mailto: prefix is added on opening.
        QCOMPARE(FShell.opened, (QList<QUrl>{QUrl("https://example.org/tools"), QUrl("mailto:author@example.org"),
                                             QUrl("https://example.org/donate")}));
    }

    void emptyLinksShowAndOpenNothing()
    {
        TfrmAbout about(TAuthorDetails{"Example tools", "Made by Example Author", "", "", "", "", ""});
        about.show();
        QVERIFY(QTest::qWaitForWindowExposed(&about));
        for (QWidget* hidden : std::initializer_list<QWidget*>{about.Label7, about.Label8, about.Label1, about.Label4,
                                                             about.Label6, about.Label3, about.imgDonate})
            QVERIFY2(!hidden->isVisible(), qPrintable(hidden->objectName()));
        QVERIFY(about.Label5->isVisible());
        // The widgets are hidden, so their handlers are called directly: each must open nothing
        // for an empty address.
        about.Label3Click();
        about.Label4Click();
        about.imgDonateClick();
        QCOMPARE(FShell.opened, QList<QUrl>());
    }

    // Whatever details are left unset, the visible parts follow each other
    // without a hole, the libraries and their licences are named, and the
    // window ends below the button as the full layout does.
    void noEmptyAreaWhereDetailsAreUnset_data()
    {
        QTest::addColumn<TAuthorDetails>("details");
        const TAuthorDetails full = Example();
        TAuthorDetails none;
        TAuthorDetails webOnly;
        webOnly.web = full.web;
        TAuthorDetails donateOnly;
        donateOnly.donateUrl = full.donateUrl;
        TAuthorDetails licensed = full;
        licensed.licence = "Free software under the Example Licence.";
        QTest::newRow("every detail") << full;
        QTest::newRow("no detail at all") << none;
        TAuthorDetails credits;
        credits.tools = full.tools;
        credits.credit = full.credit;
        QTest::newRow("credits only (the default build)") << credits;
        QTest::newRow("web address only") << webOnly;
        QTest::newRow("donation only") << donateOnly;
        QTest::newRow("with a licence line") << licensed;
    }

    void noEmptyAreaWhereDetailsAreUnset()
    {
        QFETCH(TAuthorDetails, details);
        TfrmAbout about(details);
        about.show();
        QVERIFY(QTest::qWaitForWindowExposed(&about));

        QList<QRect> parts;
        for (const QWidget* child : about.findChildren<QWidget*>())
            if (child->isVisible())
                parts << child->geometry();
        std::sort(parts.begin(), parts.end(), [](const QRect& a, const QRect& b) { return a.top() < b.top(); });
        // The first row below everything seen so far. Starting at 0 makes the space above the
        // topmost part count too.
        int bottom = 0;
        for (const QRect& part : parts) {
            QVERIFY2(part.top() - bottom <= 30, qPrintable(QStringLiteral("%1 px empty above y = %2")
                                                               .arg(part.top() - bottom)
                                                               .arg(part.top())));
            // The maximum matters for parts side by side: after one covering rows 100 to 139,
            // another covering 110 to 119 must leave this at 140.
            bottom = std::max(bottom, part.bottom() + 1);
        }
        // The same 34 rows below the button as in the full layout.
        QCOMPARE(about.height() - bottom, 34);

        const QString libraries = about.lblLibraries->text();
        for (const char* named : {"pugixml (MIT licence)", "CLI11 (BSD 3-clause licence)", "GNU LGPL 3"})
            QVERIFY2(libraries.contains(QLatin1String(named)), qPrintable(libraries));
        QCOMPARE(about.lblLicence->isVisible(), !details.licence.isEmpty());
        QCOMPARE(about.lblLicence->text(), details.licence);
    }

    // The licence line of a build left at its defaults is the one LICENSE
    // gives (its copyright line and the licence's name), and it is shown.
    void licenceLineIsTheProjectsLicence()
    {
        QFile file(QStringLiteral(":/LICENSE"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
        const auto copyright = std::find_if(lines.begin(), lines.end(),
                                            [](const QString& l) { return l.startsWith(QLatin1String("Copyright ")); });
        QVERIFY(copyright != lines.end());
        QVERIFY(copyright->contains(QLatin1String("Glossmith contributors")));
        const TAuthorDetails built = TAuthorDetails::FromBuild();
        QVERIFY2(built.licence.contains(*copyright) && built.licence.contains(lines.first().trimmed()),
                 qPrintable(built.licence));
        TfrmAbout about(built);
        about.show();
        QVERIFY(QTest::qWaitForWindowExposed(&about));
        QVERIFY(about.lblLicence->isVisible());
        QCOMPARE(about.lblLicence->text(), built.licence);
        QVERIFY(about.rect().contains(about.lblLicence->geometry()));
        QVERIFY(about.lblLicence->geometry().bottom() < about.Button1->y());
    }

    void okCloses()
    {
        TfrmAbout about(Example());
        about.show();
        QVERIFY(QTest::qWaitForWindowExposed(&about));
        QSignalSpy accepted(&about, &QDialog::accepted);
        QTest::mouseClick(about.Button1, Qt::LeftButton);
        QCOMPARE(accepted.count(), 1);
        QVERIFY(!about.isVisible());
    }
    // In a light palette the window is white, its heading teal and its
    // links blue, as the layout has them; in a dark one (a desktop's dark
    // theme) its background follows the palette and every text stands out
    // from it as the web's contrast rule asks (4.5:1), none white on white
    // or black on black.
    void readableInEitherPalette_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }

    void readableInEitherPalette()
    {
        QFETCH(bool, dark);
        const QPalette before = QApplication::palette();
        QPalette palette = before;
        if (dark) {
            for (const auto role : {QPalette::Window, QPalette::Base, QPalette::Button})
                palette.setColor(role, QColor(0x2b, 0x2b, 0x2b));
            for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
                palette.setColor(role, QColor(0xee, 0xee, 0xee));
        } else {
            palette.setColor(QPalette::Base, Qt::white);
            palette.setColor(QPalette::Text, Qt::black);
        }
        QApplication::setPalette(palette);
        TAuthorDetails details = Example();
        details.licence = QStringLiteral("GNU GPL 3 or later");
        TfrmAbout about(details);
        about.show();
        QVERIFY(QTest::qWaitForWindowExposed(&about));
        const QImage shot = about.grab().toImage();
        QApplication::setPalette(before);

        const auto luminance = [](const QColor& c) {
            const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
            return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
        };
        const auto contrast = [&](const QColor& a, const QColor& b) {
            const double la = luminance(a), lb = luminance(b);
            return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
        };
        // What is painted behind the labels, taken from the picture.
        const QColor background = shot.pixelColor(2, 2);
        QCOMPARE(background, dark ? QColor(0x2b, 0x2b, 0x2b) : QColor(Qt::white));
        for (const QLabel* label : about.findChildren<QLabel*>()) {
            if (!label->isVisible() || label->text().isEmpty())
                continue;
            const QColor text = label->palette().color(QPalette::WindowText);
            QVERIFY2(contrast(text, background) >= 4.5,
                     qPrintable(QStringLiteral("%1: %2 on %3").arg(label->objectName(), text.name(), background.name())));
        }
        if (!dark) {
            QCOMPARE(about.lblName->palette().color(QPalette::WindowText), QColor(0x00, 0x80, 0x80));
            QCOMPARE(about.Label3->palette().color(QPalette::WindowText), QColor(Qt::blue));
        }
    }

    // A screen reader names every control of the window.
    void everyControlHasAnAccessibleName()
    {
        TfrmAbout about(Example());
        about.show();
        QVERIFY(QTest::qWaitForWindowExposed(&about));
        for (const QWidget* w : about.findChildren<QWidget*>())
            if (w->isVisible() && (qobject_cast<const QLabel*>(w) || qobject_cast<const QPushButton*>(w)))
                QVERIFY2(!w->accessibleName().isEmpty(), qPrintable(w->objectName()));
    }
};

QTEST_MAIN(TestFrmAbout)
#include "test_frmAbout.moc"
