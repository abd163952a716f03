// SPDX-License-Identifier: MIT
// Text between the core's UTF-8 and Qt's QString, and a path as the core
// takes it (the platform's separators).
#pragma once

#include <QByteArray>
#include <QDir>
#include <QString>

#include <string>

namespace glossmith {

inline QString FromUtf8(const std::string& text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

inline std::string ToUtf8(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

inline std::string NativePath(const QString& path)
{
    return ToUtf8(QDir::toNativeSeparators(path));
}

}  // namespace glossmith
