// SPDX-License-Identifier: MIT
// What the workbench's files share: small text helpers and the timings of
// the recovery file. Only the workbench's own sources include this.
#pragma once

#include <QPlainTextEdit>
#include <QString>
#include <QTextOption>

#include <string>

#include "data/items.h"
#include "ui/ufrmWorkbench.h"

namespace glossmith::workbench {

constexpr int kRecoveryDelayMs = 2000;  // after the last edit
constexpr int kListedAtMost = 15;       // lines of items a box lists

inline QString Q(const std::string& s) { return QString::fromStdString(s); }

// "1 item", "2 items".
inline QString Items(std::size_t n)
{
    return n == 1 ? TfrmWorkbench::tr("1 item") : TfrmWorkbench::tr("%1 items").arg(n);
}
inline std::string S(const QString& s) { return s.toStdString(); }

inline QString Identity(const TMyItem& item)
{
    return Q(item.ItemFileName()) + QLatin1Char(':') + QString::number(item.ItemIDNum());
}

// A text in double quotes on one line, cut short.
inline QString Quoted(const std::string& text)
{
    QString s = Q(text.size() > 160 ? text.substr(0, 160) + "…" : text);
    s.replace(QLatin1String("\r\n"), QStringLiteral("␍␊")).replace(QLatin1Char('\r'), QStringLiteral("␍"));
    s.replace(QLatin1Char('\n'), QStringLiteral("↵"));
    return QLatin1Char('"') + s + QLatin1Char('"');
}

inline void ShowMarked(QPlainTextEdit* edit)
{
    QTextOption option = edit->document()->defaultTextOption();
    option.setFlags(option.flags() | QTextOption::ShowTabsAndSpaces);
    edit->document()->setDefaultTextOption(option);
}

}  // namespace glossmith::workbench
