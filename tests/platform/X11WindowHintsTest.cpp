#include "platform/x11/X11FloatingWindows.h"
#include "platform/x11/XcbConnection.h"
#include "support/ServerCondition.h"
#include "support/TestSupport.h"

#include <QStringList>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <memory>
#include <string>

using namespace vorlith;
using namespace vorlith::test;

namespace {

// The window's _NET_WM_WINDOW_TYPE list by name, as the server holds it once Qt's requests
// have reached it.
QStringList windowTypes(xcb_window_t window)
{
    XcbConnection::sync(XcbConnection::qtConnection());
    const std::unique_ptr<XcbConnection> xcb = XcbConnection::open();
    if (!xcb)
        return {};
    xcb_connection_t* c = xcb->get();
    XcbReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        c, xcb_get_property(c, 0, window, xcb->atom("_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM, 0, 16), nullptr));
    if (!reply || reply->format != 32)
        return {};
    const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get()));
    QStringList names;
    for (int i = 0; i < xcb_get_property_value_length(reply.get()) / 4; ++i)
        names << xcb->atomName(atoms[i]);
    return names;
}

} // namespace

// Qt writes a window's type list anew whenever its flags change on the QWindow (a pin taking
// input once mapped, let through clicks for a capture, moved to another level), and xfwm4
// restacks a mapped window whose first type changes by that type's rules: a pin made over another
// came up beneath it. Qt's own list for a placed pin, before the kit writes its list again, starts
// with the normal type because the kit names the pin's types on its QWindow, a property private to
// Qt's xcb plugin; a Qt that no longer reads it fails here rather than in xfwm4's rows alone.
X11_TEST_WHERE(X11WindowHints, QtsOwnTypeListForAPinStartsWithTheNormalType, "one server is enough",
               options.monitors == 1)
{
    X11FloatingWindows windows;
    QWidget pin;
    pin.setGeometry(60, 60, 160, 120);
    windows.place(&pin, WindowLevel::pin, false);
    windows.show(&pin);
    ASSERT_TRUE(runUntil([&] { return pin.windowHandle() && pin.windowHandle()->isExposed(); }));
    QWindow* handle = pin.windowHandle();
    const xcb_window_t id = xcb_window_t(pin.winId());
    ASSERT_EQ(windowTypes(id).value(0).toStdString(), "_NET_WM_WINDOW_TYPE_NORMAL") << "as placed";

    for (const Qt::WindowType flag : {Qt::WindowDoesNotAcceptFocus, Qt::WindowTransparentForInput, Qt::WindowStaysOnTopHint}) {
        for (const int flip : {1, 2}) {
            SCOPED_TRACE("flag " + std::to_string(int(flag)) + ", flip " + std::to_string(flip));
            // On the QWindow alone, as the kit flips them; nothing of ours writes afterwards.
            handle->setFlag(flag, !handle->flags().testFlag(flag));
            const QStringList types = windowTypes(id);
            EXPECT_EQ(types.value(0).toStdString(), "_NET_WM_WINDOW_TYPE_NORMAL") << types.join(QLatin1Char(' ')).toStdString();
            EXPECT_TRUE(types.contains(QStringLiteral("_NET_WM_WINDOW_TYPE_UTILITY"))) << "i3 tiles a pin named no utility";
        }
    }
}
