#pragma once

// The X server's stacking as xwininfo reports it, for the harness tests.

#include "support/TestSupport.h"
#include "support/X11Environment.h"

#include <QRect>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <vector>

namespace vorlith::test {

// The server's top-levels front first, each given as the set of window ids it contains (a
// managed window stands inside its frame).
inline std::vector<QStringList> serverStack()
{
    QByteArray out;
    X11Environment::server()->run(QStringLiteral("xwininfo"), {QStringLiteral("-root"), QStringLiteral("-tree")}, &out);
    std::vector<QStringList> tops;
    const QRegularExpression entry(QStringLiteral("^(\\s+)(0x[0-9a-f]+)"));
    int topIndent = -1;
    for (const QString& line : QString::fromLocal8Bit(out).split(QLatin1Char('\n'))) {
        const QRegularExpressionMatch m = entry.match(line);
        if (!m.hasMatch())
            continue;
        const int indent = int(m.captured(1).size());
        if (topIndent < 0)
            topIndent = indent;
        if (indent == topIndent)
            tops.push_back({});
        if (!tops.empty())
            tops.back() << m.captured(2);
    }
    return tops; // xwininfo lists the root's children front first
}

// The given windows in the order the server stacks them, front first.
inline QStringList serverOrder(const QStringList& windows)
{
    QStringList order;
    for (const QStringList& top : serverStack())
        for (const QString& window : top)
            if (windows.contains(window))
                order << window;
    return order;
}

// What xwininfo reports of one window.
inline QString serverInfo(const QString& window)
{
    QByteArray out;
    X11Environment::server()->run(QStringLiteral("xwininfo"), {QStringLiteral("-id"), window}, &out);
    return QString::fromLocal8Bit(out);
}

// A window's absolute rectangle on the server (server pixels), as xwininfo reports it.
inline QRect serverRect(const QString& window)
{
    const QString text = serverInfo(window);
    const auto value = [&](const QString& label) {
        return QRegularExpression(label + QStringLiteral(":\\s+(-?\\d+)")).match(text).captured(1).toInt();
    };
    return QRect(value(QStringLiteral("Absolute upper-left X")), value(QStringLiteral("Absolute upper-left Y")),
                 value(QStringLiteral("Width")), value(QStringLiteral("Height")));
}

// The window is viewable: mapped, and every window it stands in too. A window manager maps a
// window it manages once it has placed it.
inline bool serverViewable(const QString& window)
{
    return serverInfo(window).contains(QStringLiteral("Map State: IsViewable"));
}

// Where the server has placed a window (server pixels): read once the window is viewable, which
// a window manager makes it only after placing it; empty when it never is. Read before, a
// managed window still stands where it was created.
inline QRect placedRect(const QString& window)
{
    return runUntil([&] { return serverViewable(window); }, 10s) ? serverRect(window) : QRect();
}

} // namespace vorlith::test
