#pragma once

// A trayer panel at the top right of the test's private X server, and the program's icon
// docked in it, found in the server's window tree.

#include "support/TestProcess.h"
#include "support/TestSupport.h"
#include "support/X11Environment.h"

#include <QPoint>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

#include <optional>

namespace vorlith::test {

class TrayPanel {
public:
    ~TrayPanel()
    {
        endProcess(m_process);
    }

    bool start(const QProcessEnvironment& environment)
    {
        m_process.setProcessEnvironment(environment);
        m_process.start(QStringLiteral("trayer"), {QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--align"),
                                                   QStringLiteral("right"), QStringLiteral("--widthtype"), QStringLiteral("request"),
                                                   QStringLiteral("--height"), QStringLiteral("24"), QStringLiteral("--transparent"),
                                                   QStringLiteral("false"), QStringLiteral("--tint"), QStringLiteral("0x303030")});
        // Until its panel stands on the server: a program started before the panel holds the
        // tray counts those seconds toward its missing-tray notice, which a loaded machine can
        // reach, and the test then meets a notice's window it did not ask for.
        return m_process.waitForStarted() && runUntil([] { return panelShown(); }, std::chrono::seconds(15));
    }

    static bool panelShown() { return tree().contains(panelLine()); }

    // The whole tree: a window that goes while xwininfo walks to it ends the walk with an error
    // and a part of the tree (a toast closing as a pin comes), so the walk is read again.
    static QString tree()
    {
        QByteArray out;
        for (int walk = 0; walk < 10; ++walk) {
            out.clear();
            if (X11Environment::server()->run(QStringLiteral("xwininfo"), {QStringLiteral("-root"), QStringLiteral("-tree")}, &out) == 0)
                break;
        }
        return QString::fromUtf8(out);
    }

    // The program's icon window inside the panel: its absolute top-left corner.
    static std::optional<QPoint> dockedIcon()
    {
        bool inPanel = false;
        for (const QString& line : tree().split(QLatin1Char('\n'))) {
            if (line.contains(panelLine()))
                inPanel = true;
            else if (inPanel && line.contains(QStringLiteral("(\"vorlith\" \"Vorlith\")"))) {
                const QString absolute = line.trimmed().split(QLatin1Char(' '), Qt::SkipEmptyParts).last(); // "+X+Y"
                const QStringList xy = absolute.mid(1).split(QLatin1Char('+'));
                if (xy.size() == 2)
                    return QPoint(xy[0].toInt(), xy[1].toInt());
            }
        }
        return std::nullopt;
    }

private:
    // The panel's window as xwininfo lists it.
    static QString panelLine() { return QStringLiteral("\"panel\": (\"panel\" \"trayer\")"); }

    TestProcess m_process;
};

} // namespace vorlith::test
