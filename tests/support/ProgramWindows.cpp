#include "support/ProgramWindows.h"

#include "support/X11Environment.h"

#include <QString>
#include <QStringList>

namespace vorlith::test {

int programOverlaysShown(int monitorWidth)
{
    QByteArray out;
    X11Environment::server()->run(QStringLiteral("xdotool"),
                                  {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--classname"),
                                   QStringLiteral("vorlith")},
                                  &out);
    int shown = 0;
    for (const QString& id : QString::fromUtf8(out).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        QByteArray info;
        X11Environment::server()->run(QStringLiteral("xwininfo"), {QStringLiteral("-id"), id}, &info);
        const QString text = QString::fromUtf8(info);
        const int width = text.section(QStringLiteral("Width: "), 1).section(QLatin1Char('\n'), 0, 0).toInt();
        if (width == monitorWidth && text.contains(QStringLiteral("Override Redirect State: yes")))
            ++shown;
    }
    return shown;
}

} // namespace vorlith::test
