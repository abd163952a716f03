// SPDX-License-Identifier: MIT
// The About window: the program's title and version, the author's credits
// and links, and a donation button.
#pragma once

#include <QDialog>
#include <QLabel>

class QPushButton;

namespace glossmith {

// The author's details the About window shows. A link whose text is empty is
// neither shown nor opened.
struct TAuthorDetails {
    QString tools;      // a line naming the author's family of tools
    QString credit;     // the author credit line
    QString icq;        // ICQ number
    QString email;      // e-mail address, opened as "mailto:"
    QString web;        // web address
    QString donateUrl;  // donation page behind the picture
    QString licence;    // the program's licence line

    // The details set at build time (GLOSSMITH_AUTHOR_* cache variables).
    static TAuthorDetails FromBuild();
};

// A label that reports clicks with the left mouse button.
class TClickLabel : public QLabel {
    Q_OBJECT

public:
    using QLabel::QLabel;

signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
};

class TfrmAbout : public QDialog {
    Q_OBJECT

public:
    explicit TfrmAbout(const TAuthorDetails& details, QWidget* parent = nullptr);

    QLabel* lblName;
    QLabel* lbl_Verze;
    QLabel* Label5;
    QLabel* Label2;
    TClickLabel* imgDonate;
    QLabel* Label7;
    QLabel* Label8;
    QLabel* Label1;
    TClickLabel* Label4;
    QLabel* Label6;
    TClickLabel* Label3;
    QLabel* lblLicence;    // the program's licence, when one is set
    QLabel* lblLibraries;  // the libraries the program uses, with their licences
    QPushButton* Button1;

public slots:
    void Label3Click();
    void Label4Click();
    void imgDonateClick();
    void Button1Click();

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QLabel* NewLabel(const char* name, const QString& text);
    TClickLabel* NewClickLabel(const char* name, const QString& text);
    int PlaceHeading(const TAuthorDetails& details);
    int PlaceContacts(const TAuthorDetails& details, int y);
    int PlaceParagraphs(const TAuthorDetails& details, int y);
    void FormCreate();
    void SetAccessibleNames();
    void ApplyColours();

    QString FDonateUrl;
};

}  // namespace glossmith
