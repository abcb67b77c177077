#include "support/ProgramWindows.h"

#include "support/X11Environment.h"

#include <QString>
#include <QStringList>

#include <algorithm>

namespace vorlith::test {

namespace {

// The visible windows xdotool finds by `field` ("--classname", "--name") matching `pattern`.
QStringList visibleWindows(const QString& field, const QString& pattern)
{
    QByteArray out;
    X11Environment::server()->run(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"), field, pattern},
                                  &out);
    return QString::fromUtf8(out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QString infoOf(const QString& id)
{
    QByteArray info;
    X11Environment::server()->run(QStringLiteral("xwininfo"), {QStringLiteral("-id"), id}, &info);
    return QString::fromUtf8(info);
}

// What xwininfo says of each visible window of the program.
QStringList programWindowInfos()
{
    QStringList infos;
    for (const QString& id : visibleWindows(QStringLiteral("--classname"), QStringLiteral("vorlith")))
        infos << infoOf(id);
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
    const QString id = visibleWindows(QStringLiteral("--name"), QStringLiteral("^Vorlith$")).value(0);
    if (id.isEmpty())
        return false;
    const QString info = infoOf(id);
    const int width = widthOf(info);
    const int height = info.section(QStringLiteral("Height: "), 1).section(QLatin1Char('\n'), 0, 0).toInt();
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
