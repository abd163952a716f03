// SPDX-License-Identifier: MIT
#include "ui/settings.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

#include "batch/export.h"

namespace glossmith {

namespace {

const QString kKeyLastRoot = QStringLiteral("lastRoot");
const QString kKeyExchangeFile = QStringLiteral("exchangeFile");
const QString kKeyTranslationFile = QStringLiteral("translationFile");
const QString kKeyTranslationType = QStringLiteral("translationType");
const QString kKeyPosition = QStringLiteral("window/position");
const QString kKeySize = QStringLiteral("window/size");

}  // namespace

std::unique_ptr<QSettings> OpenSettings()
{
    return std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Glossmith"),
                                       QStringLiteral("glossmith"));
}

QString DefaultExchangeFile(bool onWindows)
{
    const QString name = QString::fromLatin1(kExportFileName);
    if (onWindows) {
        const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        if (!documents.isEmpty())
            return QDir(documents).filePath(QStringLiteral("Glossmith/") + name);
    }
    return QDir::current().absoluteFilePath(name);
}

QString DefaultExchangeFile()
{
#ifdef _WIN32
    return DefaultExchangeFile(true);
#else
    return DefaultExchangeFile(false);
#endif
}

TWindowSettings::TWindowSettings() : FSettings(OpenSettings()) {}

TWindowSettings::~TWindowSettings() = default;

QString TWindowSettings::LastRoot() const
{
    return FSettings->value(kKeyLastRoot).toString();
}

void TWindowSettings::SetLastRoot(const QString& root)
{
    FSettings->setValue(kKeyLastRoot, root);
}

QString TWindowSettings::ExchangeFile() const
{
    const QString chosen = FSettings->value(kKeyExchangeFile).toString();
    if (chosen.isEmpty() || !QFileInfo(chosen).isAbsolute())
        return DefaultExchangeFile();
    return chosen;
}

void TWindowSettings::SetExchangeFile(const QString& path)
{
    FSettings->setValue(kKeyExchangeFile, path);
}

QString TWindowSettings::TranslationFile() const
{
    return FSettings->value(kKeyTranslationFile).toString();
}

QString TWindowSettings::TranslationType(const QString& otherwise) const
{
    return FSettings->value(kKeyTranslationType, otherwise).toString();
}

void TWindowSettings::SetTranslationFile(const QString& path, const QString& type)
{
    FSettings->setValue(kKeyTranslationFile, path);
    FSettings->setValue(kKeyTranslationType, type);
}

std::optional<QPoint> TWindowSettings::Position() const
{
    if (!FSettings->contains(kKeyPosition))
        return std::nullopt;
    return FSettings->value(kKeyPosition).toPoint();
}

void TWindowSettings::SetPosition(const QPoint& position)
{
    FSettings->setValue(kKeyPosition, position);
}

std::optional<QSize> TWindowSettings::Size() const
{
    const QSize size = FSettings->value(kKeySize).toSize();
    if (!size.isValid() || size.isEmpty())
        return std::nullopt;
    return size;
}

void TWindowSettings::SetSize(const QSize& size)
{
    FSettings->setValue(kKeySize, size);
}

}  // namespace glossmith
