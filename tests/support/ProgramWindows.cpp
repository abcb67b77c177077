#include "support/ProgramWindows.h"

#include "support/X11Environment.h"

#include <QString>
#include <QStringList>

#include <algorithm>

namespace vorlith::test {

namespace {

// What xwininfo says of each visible window of the program.
QStringList programWindowInfos()
{
    QByteArray out;
    X11Environment::server()->run(QStringLiteral("xdotool"),
                                  {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--classname"),
                                   QStringLiteral("vorlith")},
                                  &out);
    QStringList infos;
    for (const QString& id : QString::fromUtf8(out).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        QByteArray info;
        X11Environment::server()->run(QStringLiteral("xwininfo"), {QStringLiteral("-id"), id}, &info);
        infos << QString::fromUtf8(info);
    }
    return infos;
}

int widthOf(const QString& info)
{
    return info.section(QStringLiteral("Width: "), 1).section(QLatin1Char('\n'), 0, 0).toInt();
}

int heightOf(const QString& info)
{
    return info.section(QStringLiteral("Height: "), 1).section(QLatin1Char('\n'), 0, 0).toInt();
}

bool isOverrideRedirect(const QString& info)
{
    return info.contains(QStringLiteral("Override Redirect State: yes"));
}

} // namespace

int programOverlaysShown(int monitorWidth)
{
    const QStringList infos = programWindowInfos();
    return int(std::count_if(infos.begin(), infos.end(), [monitorWidth](const QString& info) {
        return widthOf(info) == monitorWidth && isOverrideRedirect(info);
    }));
}

bool programMenuShown()
{
    const QStringList infos = programWindowInfos();
    return std::any_of(infos.begin(), infos.end(), [](const QString& info) {
        // A toast is as wide, but one line high.
        const int width = widthOf(info);
        return width > 100 && width < 400 && heightOf(info) > 120 && info.contains(QStringLiteral("IsViewable"))
               && isOverrideRedirect(info);
    });
}

} // namespace vorlith::test
