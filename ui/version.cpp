// SPDX-License-Identifier: MIT
#include "ui/version.h"

#include <QCoreApplication>
#include <QStringList>

namespace glossmith {

std::optional<QString> ProgramFileVersion()
{
#ifdef GLOSSMITH_VERSION
    return QStringLiteral(GLOSSMITH_VERSION);
#else
    return std::nullopt;
#endif
}

QString VersionLine(const std::optional<QString>& version)
{
    if (!version)
        return QString();
    const QStringList parts = version->split(QLatin1Char('.'));
    // The bounds check lets short versions through: "2.1" gives "Version: 2.1." with the last
    // point kept.
    const auto part = [&](qsizetype i) { return i < parts.size() ? parts[i].trimmed() : QString(); };
    return QCoreApplication::translate("TfrmAbout", "Version: %1.%2.%3").arg(part(0), part(1), part(2));
}

}  // namespace glossmith
