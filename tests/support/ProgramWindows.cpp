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
        const int width = widthOf(info);
        return width > 100 && width < 400 && info.contains(QStringLiteral("IsViewable")) && isOverrideRedirect(info);
    });
}

bool pressProgramNoticeButton()
{
    QByteArray out;
    X11Environment::server()->run(QStringLiteral("xdotool"),
                                  {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                                   QStringLiteral("^Vorlith$")},
                                  &out);
    const QString id = QString::fromUtf8(out).split(QLatin1Char('\n'), Qt::SkipEmptyParts).value(0);
    if (id.isEmpty())
        return false;
    QByteArray info;
    X11Environment::server()->run(QStringLiteral("xwininfo"), {QStringLiteral("-id"), id}, &info);
    const QString text = QString::fromUtf8(info);
    const int width = widthOf(text);
    const int height = text.section(QStringLiteral("Height: "), 1).section(QLatin1Char('\n'), 0, 0).toInt();
    if (width <= 0 || height <= 0)
        return false;
    // The button: 80 × 28 at the bottom right, 20 from the side and 16 from the bottom.
    return X11Environment::server()->run(QStringLiteral("xdotool"),
                                         {QStringLiteral("mousemove"), QStringLiteral("--window"), id,
                                          QString::number(width - 20 - 40), QString::number(height - 16 - 14),
                                          QStringLiteral("click"), QStringLiteral("1")})
        == 0;
}

} // namespace vorlith::test
