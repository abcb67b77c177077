#include "support/ProgramWindows.h"

#include "support/X11Environment.h"

#include "platform/x11/XcbConnection.h"

#include <QString>
#include <QStringList>

#include <algorithm>
#include <memory>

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

bool programMenuTakesKeys()
{
    return programMenuShown() && keyboardGrabbedElsewhere();
}

bool keyboardGrabbedElsewhere()
{
    const std::unique_ptr<XcbConnection> xcb = XcbConnection::open();
    if (!xcb)
        return false;
    xcb_connection_t* c = xcb->get();
    const xcb_window_t probe = xcb->createHiddenWindow();
    const XcbReply<xcb_grab_keyboard_reply_t> grab(xcb_grab_keyboard_reply(
        c, xcb_grab_keyboard(c, 0, probe, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC), nullptr));
    if (grab && grab->status == XCB_GRAB_STATUS_SUCCESS)
        xcb_ungrab_keyboard(c, XCB_CURRENT_TIME); // not expected; never kept
    xcb_destroy_window(c, probe);
    XcbConnection::sync(c);
    return grab && grab->status == XCB_GRAB_STATUS_ALREADY_GRABBED;
}

} // namespace vorlith::test
