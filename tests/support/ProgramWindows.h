#pragma once

// The vorlith program's windows as the test's private X server shows them, read with xdotool
// and xwininfo.

#include "support/X11Environment.h"

#include <QString>
#include <QStringList>

namespace vorlith::test::ProgramWindows {

// A menu of the program is up: a viewable override-redirect window of the program, wider than
// the tray icon and narrower than the alerts.
inline bool menuShown()
{
    QByteArray out;
    X11Environment::server()->run(QStringLiteral("xdotool"),
                                  {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--classname"),
                                   QStringLiteral("vorlith")},
                                  &out);
    for (const QString& id : QString::fromUtf8(out).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        QByteArray geometry;
        X11Environment::server()->run(QStringLiteral("xwininfo"), {QStringLiteral("-id"), id}, &geometry);
        const QString text = QString::fromUtf8(geometry);
        const int width = text.section(QStringLiteral("Width: "), 1).section(QLatin1Char('\n'), 0, 0).toInt();
        if (width > 100 && width < 400 && text.contains(QStringLiteral("IsViewable"))
            && text.contains(QStringLiteral("Override Redirect State: yes")))
            return true;
    }
    return false;
}

} // namespace vorlith::test::ProgramWindows
