// SPDX-License-Identifier: MIT
// What the main window remembers between runs, in the user's settings file
// (~/.config/Glossmith/glossmith.ini, on Windows %APPDATA%\Glossmith): the
// last root folder, the exchange file, the last translation file and its
// type, and the window's place and size.
#pragma once

#include <QPoint>
#include <QSize>
#include <QString>
#include <memory>
#include <optional>

class QSettings;

namespace glossmith {

// The settings file the windows remember their choices in (an INI file in
// the user's configuration folder; QSettings::setPath moves it, as the tests
// do).
std::unique_ptr<QSettings> OpenSettings();

// Where the exchange file is when none was chosen: on Windows
// Documents\Glossmith\export.xml (never the program's folder, which the next
// version's unpacking replaces), elsewhere export.xml in the folder the
// program was started in.
QString DefaultExchangeFile(bool onWindows);
QString DefaultExchangeFile();

class TWindowSettings {
public:
    TWindowSettings();
    ~TWindowSettings();

    QString LastRoot() const;
    void SetLastRoot(const QString& root);
    // The exchange file chosen last, with its full path; else the default.
    QString ExchangeFile() const;
    void SetExchangeFile(const QString& path);
    // The translation file converted last, and the name filter of its type.
    QString TranslationFile() const;
    QString TranslationType(const QString& otherwise) const;
    void SetTranslationFile(const QString& path, const QString& type);
    // The main window's frame's top left corner and its client size.
    std::optional<QPoint> Position() const;
    void SetPosition(const QPoint& position);
    std::optional<QSize> Size() const;
    void SetSize(const QSize& size);

private:
    std::unique_ptr<QSettings> FSettings;
};

}  // namespace glossmith
