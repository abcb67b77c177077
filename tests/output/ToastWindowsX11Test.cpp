#include "app/output/feedback/FeedbackCoordinator.h"
#include "app/output/feedback/OutputToast.h"
#include "app/output/feedback/OutputToastRenderer.h"
#include "platform/CapturePlatformFactory.h"
#include "platform/x11/X11FloatingWindows.h"
#include "platform/x11/XcbConnection.h"
#include "output/ToastFixture.h"
#include "platform/X11CaptureHelpers.h"
#include "support/ProgramWindows.h"
#include "support/TestProcess.h"
#include "support/TestSupport.h"
#include "support/X11ClientStacking.h"
#include "support/X11Environment.h"

#include <QDialog>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QProcess>
#include <QScreen>
#include <QWidget>
#include <QToolTip>
#include <QWindow>

#include <xcb/xcb.h>

#include <cstring>

#include <gtest/gtest.h>

using namespace vorlith;
using namespace vorlith::test;

namespace {

// A plain window in one flat colour that counts the clicks it gets.
class Backdrop : public QWidget {
public:
    explicit Backdrop(QColor colour, Qt::WindowFlags flags = Qt::Window) : QWidget(nullptr, flags), m_colour(colour) {}
    int presses = 0;

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), m_colour); }
    void mousePressEvent(QMouseEvent*) override { ++presses; }

private:
    QColor m_colour;
};

// Counts the presses a window's handle is given, whichever of its widgets takes them.
class PressesSeen : public QObject {
public:
    int presses = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::MouseButtonPress)
            ++presses;
        return false;
    }
};

bool exposed(QWidget* window)
{
    return window && window->windowHandle() && window->windowHandle()->isExposed();
}

QString hex(QWidget* window)
{
    return QStringLiteral("0x%1").arg(window->winId(), 0, 16);
}

class ToastWindowsX11 : public ::testing::Test {
protected:
    // A success toast that outlives the test even on a loaded machine: the tests hold its panel.
    static ToastEnvironment::Timing longLived()
    {
        ToastEnvironment::Timing timing;
        timing.successLifetime = std::chrono::minutes(5);
        return timing;
    }

    std::shared_ptr<X11FloatingWindows> windows = std::make_shared<X11FloatingWindows>();
    std::shared_ptr<FeedbackCoordinator> coordinator = std::make_shared<FeedbackCoordinator>(
        nullptr, ToastEnvironment{windows, ScreenLookup::system(CapturePlatformFactory::make()), longLived()});
    OutputToast toast{coordinator};
    QScreen* screen = QGuiApplication::primaryScreen();

    QWidget* showSuccess(const QString& message)
    {
        toast.showSuccess(message, toPoint(QPointF(screen->geometry().center())));
        QWidget* panel = toast.current ? coordinator->record(*toast.current)->renderer->panel() : nullptr;
        EXPECT_TRUE(runUntil([&] { return exposed(panel); }));
        spin(250ms); // past the fade-in
        return panel;
    }
    void TearDown() override { coordinator->shutdown(); }
    // A window at the pins' level standing where `geometry` says, shown.
    bool showAsPin(QWidget& pin, const QRect& geometry)
    {
        windows->place(&pin, WindowLevel::pin, true);
        pin.setGeometry(geometry);
        windows->show(&pin);
        return runUntil([&] { return exposed(&pin); });
    }
    // The toast of a pin request that failed, its "详情" button up, past the fade-in.
    OutputToastRenderer* showPinFailure(const QUuid& id)
    {
        const Point anchor = toPoint(QPointF(screen->geometry().center()));
        if (!coordinator->begin(id, toast.owner, anchor, QStringLiteral("正在置顶…"), [] {})
            || !coordinator->failure(id, QStringLiteral("1张图片未能置顶"), QStringLiteral("a.png：无法读取")))
            return nullptr;
        OutputToastRenderer* renderer = coordinator->record(id)->renderer;
        if (!runUntil([&] { return exposed(renderer->panel()) && renderer->button(); }))
            return nullptr;
        spin(300ms);
        return renderer;
    }
};

TEST_F(ToastWindowsX11, ShowingAToastLeavesTheFocusWhereItWas)
{
    Backdrop focused(QColor(236, 240, 232));
    focused.setGeometry(200, 200, 400, 300);
    focused.show();
    focused.activateWindow();
    ASSERT_TRUE(runUntil([&] { return QGuiApplication::focusWindow() == focused.windowHandle(); }));
    QByteArray before;
    X11Environment::server()->run(QStringLiteral("xdotool"), {QStringLiteral("getwindowfocus")}, &before);

    QWidget* panel = showSuccess(QStringLiteral("已复制到剪贴板"));
    ASSERT_TRUE(panel);
    const QUuid id = QUuid::createUuid();
    ASSERT_TRUE(coordinator->begin(id, toast.owner, toPoint(QPointF(screen->geometry().center())), QStringLiteral("正在保存"), [] {}));
    ASSERT_TRUE(runUntil([&] { return exposed(coordinator->record(id)->renderer->panel()); }));
    // The window manager, which would hand a newly mapped window the keyboard, has handled
    // every event before this question, the panels' maps among them.
    ASSERT_TRUE(windowManagerCaughtUp());

    EXPECT_EQ(QGuiApplication::focusWindow(), focused.windowHandle());
    QByteArray after;
    X11Environment::server()->run(QStringLiteral("xdotool"), {QStringLiteral("getwindowfocus")}, &after);
    EXPECT_EQ(after, before) << "the X input focus did not move";
}

TEST_F(ToastWindowsX11, AClickOnASuccessToastReachesTheWindowBelow)
{
    Backdrop below(QColor(236, 240, 232));
    below.setGeometry(screen->availableGeometry());
    below.show();
    ASSERT_TRUE(runUntil([&] { return exposed(&below); }));
    spin(100ms);

    QWidget* panel = showSuccess(QStringLiteral("已保存"));
    ASSERT_TRUE(panel);
    const QPoint centre = panel->geometry().center();
    X11Environment::server()->run(QStringLiteral("xdotool"),
                                  {QStringLiteral("mousemove"), QString::number(centre.x()), QString::number(centre.y()),
                                   QStringLiteral("click"), QStringLiteral("1")});
    EXPECT_TRUE(runUntil([&] { return below.presses == 1; })) << "the click went to the toast";
}

TEST_F(ToastWindowsX11, ClickThroughIsSwitchedOnTheShownPanel)
{
    Backdrop below(QColor(236, 240, 232));
    below.setGeometry(screen->availableGeometry());
    below.show();
    ASSERT_TRUE(runUntil([&] { return exposed(&below); }));
    spin(100ms);

    // A progress toast takes clicks (it has "取消")...
    const QUuid id = QUuid::createUuid();
    ASSERT_TRUE(coordinator->begin(id, toast.owner, toPoint(QPointF(screen->geometry().center())), QStringLiteral("正在复制"), [] {}));
    QWidget* panel = nullptr;
    ASSERT_TRUE(runUntil([&] {
        panel = coordinator->record(id)->renderer->panel();
        return exposed(panel);
    }));
    spin(200ms);
    const QPoint text = panel->geometry().topLeft() + QPoint(24 + 60, panel->height() / 2);
    auto clickAt = [&](QPoint p) {
        X11Environment::server()->run(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(p.x()),
                                                                  QString::number(p.y()), QStringLiteral("click"), QStringLiteral("1")});
    };
    PressesSeen atToast;
    panel->windowHandle()->installEventFilter(&atToast);
    clickAt(text);
    // Where the click went, asked of the windows, not of a clock: once the toast has it, the
    // window below has been given nothing.
    EXPECT_TRUE(runUntil([&] { return atToast.presses + below.presses > 0; })) << "the click reached no window";
    panel->windowHandle()->removeEventFilter(&atToast);
    EXPECT_EQ(atToast.presses, 1);
    EXPECT_EQ(below.presses, 0) << "the progress toast kept the click";
    // ...and once the same panel shows success, clicks pass through it.
    coordinator->success(id, QStringLiteral("已复制"));
    ASSERT_EQ(coordinator->record(id)->renderer->panel(), panel) << "the panel is the same one";
    spin(100ms);
    clickAt(text);
    EXPECT_TRUE(runUntil([&] { return below.presses == 1; }));
    EXPECT_TRUE(panel->isVisible());
}

TEST_F(ToastWindowsX11, AToastStandsAboveAnOverrideRedirectFullScreenWindow)
{
    // The toast comes first; the overlay, placed through the same service, is shown after it,
    // and restacking puts the toast back on top.
    QWidget* panel = showSuccess(QStringLiteral("已复制到剪贴板"));
    ASSERT_TRUE(panel);
    Backdrop overlay(QColor(255, 0, 255));
    windows->place(&overlay, WindowLevel::captureOverlay, true);
    overlay.setGeometry(screen->geometry());
    windows->show(&overlay);
    ASSERT_TRUE(runUntil([&] { return exposed(&overlay); }));
    spin(300ms);
    EXPECT_TRUE(overlay.windowFlags().testFlag(Qt::BypassWindowManagerHint));

    const QImage desktop = screen->grabWindow(0).toImage();
    saveTestImage(desktop, QStringLiteral("toast-above-overlay-%1").arg(windows->hasCompositor() ? "composited" : "plain"));
    const QPoint inside = panel->geometry().center() - QPoint(panel->width() / 2 - 24 - 8, 0);
    const QColor seen = desktop.pixelColor(inside);
    EXPECT_GT(seen.green(), 200) << "the toast body is there, not the overlay: " << seen.name().toStdString();
    EXPECT_EQ(desktop.pixelColor(5, 5), QColor(255, 0, 255));
}

TEST_F(ToastWindowsX11, ADialogOfAStayOnTopWindowIsStackedAboveIt)
{
    Backdrop pin(QColor(166, 181, 141));
    windows->place(&pin, WindowLevel::pin, true);
    pin.setGeometry(300, 200, 500, 400);
    windows->show(&pin);
    ASSERT_TRUE(runUntil([&] { return exposed(&pin); }));

    QDialog dialog;
    dialog.resize(300, 200);
    windows->placeDialog(&dialog, &pin, WindowLevel::normal);
    windows->show(&dialog);
    ASSERT_TRUE(runUntil([&] { return exposed(&dialog); }));
    // The pin is raised again (a click on it, say): its dialog must stay above it, once the
    // window manager has done what the kit asked of it.
    windows->raise(&pin);
    windows->flush();
    ASSERT_TRUE(windowManagerCaughtUp());

    const std::vector<quint64> stacking = clientStacking();
    auto at = [&](QWidget* w) { return std::find(stacking.begin(), stacking.end(), quint64(w->winId())) - stacking.begin(); };
    ASSERT_LT(std::size_t(at(&pin)), stacking.size()) << hex(&pin).toStdString();
    ASSERT_LT(std::size_t(at(&dialog)), stacking.size()) << hex(&dialog).toStdString();
    EXPECT_GT(at(&dialog), at(&pin)) << "the dialog is listed above the pin";
}

TEST_F(ToastWindowsX11, WithoutACompositorTheMarginIsNotBlack)
{
    Backdrop below(QColor(236, 240, 232));
    below.setGeometry(screen->geometry());
    below.show();
    ASSERT_TRUE(runUntil([&] { return exposed(&below); }));
    spin(100ms);
    QWidget* panel = showSuccess(QStringLiteral("已复制到剪贴板"));
    ASSERT_TRUE(panel);

    const QImage desktop = screen->grabWindow(0).toImage();
    saveTestImage(desktop.copy(panel->geometry().adjusted(-20, -20, 20, 20)),
                  QStringLiteral("toast-on-desktop-%1").arg(windows->hasCompositor() ? "composited" : "plain"));
    // Samples in the shadow margin, all round the body.
    const QRect frame = panel->geometry();
    const QPoint samples[] = {frame.topLeft() + QPoint(3, 3), frame.bottomRight() - QPoint(3, 3),
                              QPoint(frame.center().x(), frame.bottom() - 6), QPoint(frame.left() + 10, frame.center().y())};
    for (const QPoint& p : samples) {
        const QColor c = desktop.pixelColor(p);
        EXPECT_GT(qGray(c.rgb()), 150) << "margin at " << p.x() << "," << p.y() << " is " << c.name().toStdString();
    }
    // The body itself is drawn.
    const QColor body = desktop.pixelColor(frame.left() + 24 + 6, frame.center().y());
    EXPECT_GT(qGray(body.rgb()), 230) << body.name().toStdString();
}

TEST_F(ToastWindowsX11, CompositorThatComesAndGoesIsFollowed)
{
    const bool startedWithOne = X11Environment::server()->options().compositor;
    EXPECT_EQ(windows->hasCompositor(), startedWithOne);
    if (startedWithOne)
        GTEST_SKIP() << "the other registration starts and stops one of its own";
    int changes = 0;
    QObject::connect(windows.get(), &FloatingWindows::compositorChanged, [&] { ++changes; });
    TestProcess compositor;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), X11Environment::server()->display());
    compositor.setProcessEnvironment(env);
    compositor.start(QStringLiteral("xcompmgr"), {});
    ASSERT_TRUE(compositor.waitForStarted());
    EXPECT_TRUE(runUntil([&] { return windows->hasCompositor(); }));
    compositor.terminate();
    compositor.waitForFinished(3000);
    EXPECT_TRUE(runUntil([&] { return !windows->hasCompositor(); }));
    EXPECT_EQ(changes, 2);
}

// What a window manager sends when the user closes a window: WM_DELETE_WINDOW.
void closeAsTheWindowManagerDoes(QWidget* window)
{
    xcb_connection_t* c = xcb_connect(X11Environment::server()->display().toLatin1().constData(), nullptr);
    const auto atom = [c](const char* name) {
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(strlen(name)), name), nullptr);
        const xcb_atom_t out = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return out;
    };
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = xcb_window_t(window->winId());
    event.type = atom("WM_PROTOCOLS");
    event.data.data32[0] = atom("WM_DELETE_WINDOW");
    event.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(c, 0, event.window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&event));
    // Handled before the connection closes: a server that finds a client gone before it read
    // the client's last requests drops them, which a loaded machine makes likely.
    XcbConnection::sync(c);
    xcb_disconnect(c);
}

void pointAt(const QPoint& p, bool click)
{
    QStringList arguments{QStringLiteral("mousemove"), QString::number(p.x()), QString::number(p.y())};
    if (click)
        arguments << QStringLiteral("click") << QStringLiteral("1");
    X11Environment::server()->run(QStringLiteral("xdotool"), arguments);
}

// The save failure as a user meets it over white content, with two more failures queued:
// both lines and the suffix on screen, an edge against the white (without a compositor the
// ring inside the mask), tool tips on hover, and "详情" that opens again after the window
// manager closed the details.
TEST_F(ToastWindowsX11, ATwoLineFailureWithTwoQueuedOnWhite)
{
    Backdrop below(Qt::white);
    below.setGeometry(screen->geometry());
    below.show();
    ASSERT_TRUE(runUntil([&] { return exposed(&below); }));
    spin(100ms);

    const Point anchor = toPoint(QPointF(screen->geometry().center()));
    std::vector<QUuid> ids;
    const QString messages[] = {QStringLiteral("保存失败：磁盘空间不足\n截图与保存设置已保留，可重试。"),
                                QStringLiteral("复制失败"), QStringLiteral("复制失败")};
    for (const QString& message : messages) {
        ids.push_back(QUuid::createUuid());
        ASSERT_TRUE(coordinator->begin(ids.back(), toast.owner, anchor, QStringLiteral("正在保存…"), [] {}));
        ASSERT_TRUE(coordinator->failure(ids.back(), message, QStringLiteral("/home/user/图片/截图.png：磁盘空间不足")));
    }
    OutputToastRenderer& head = *coordinator->record(ids.front())->renderer;
    QWidget* panel = head.panel();
    ASSERT_TRUE(runUntil([&] { return exposed(panel); }));
    spin(300ms);
    const QString plain = windows->hasCompositor() ? QStringLiteral("composited") : QStringLiteral("plain");

    // Read until the text shows: a compositor on a loaded machine paints on its own time.
    const QRect frame = panel->geometry();
    const QRect label = head.label()->geometry().translated(frame.topLeft());
    QImage desktop;
    runUntil([&] {
        desktop = screen->grabWindow(0).toImage();
        return bothLinesInked(desktop, label);
    }, 10s);
    saveTestImage(desktop.copy(frame.adjusted(-20, -20, 20, 20)), QStringLiteral("toast-two-lines-queued-%1").arg(plain));
    EXPECT_TRUE(head.label()->text().endsWith(QStringLiteral("（另有2项待处理，关闭后查看）")));
    // The body's top edge, its centre column: the pixel row above the body is the edge.
    const int column = frame.center().x();
    const int bodyTop = frame.top() + 24;
    EXPECT_LT(qGray(desktop.pixel(column, bodyTop - 1)), 245) << "an edge against the white";
    EXPECT_GT(qGray(desktop.pixel(column, bodyTop - 4)), 200) << "the margin is not black";
    // Ink on both lines of the label.
    EXPECT_TRUE(bothLinesInked(desktop, label));

    // The close button's tool tip, on a panel that never becomes active.
    const QPoint close = head.closeButton()->mapToGlobal(head.closeButton()->rect().center());
    pointAt(close + QPoint(1, 0), false);
    pointAt(close, false);
    ASSERT_TRUE(runUntil([] { return QToolTip::isVisible(); }, 5s));
    EXPECT_EQ(QToolTip::text(), QStringLiteral("关闭提示"));
    spin(200ms);
    desktop = screen->grabWindow(0).toImage();
    saveTestImage(desktop.copy(frame.adjusted(-20, -20, 160, 60)), QStringLiteral("toast-tooltip-%1").arg(plain));
    QToolTip::hideText();

    // "详情", closed by the window manager, then "详情" again.
    const QPoint details = head.button()->mapToGlobal(head.button()->rect().center());
    pointAt(details, true);
    QPointer<QWidget> window;
    ASSERT_TRUE(runUntil([&] {
        window = head.detailsWindow();
        return window && exposed(window);
    }));
    closeAsTheWindowManagerDoes(window);
    ASSERT_TRUE(runUntil([&] { return !window->isVisible(); }, 5s));
    pointAt(details, true);
    EXPECT_TRUE(runUntil([&] { return window && exposed(window); })) << "shown again";
}

// A large pinned image (stays on top under the window manager) covers where the details open:
// "详情" puts them above it, also when asked again after the pin was raised.
TEST_F(ToastWindowsX11, DetailsOpenAboveAPinnedImage)
{
    Backdrop pin(QColor(166, 181, 141));
    ASSERT_TRUE(showAsPin(pin, screen->geometry().adjusted(60, 60, -60, -60)));

    const QUuid id = QUuid::createUuid();
    OutputToastRenderer* failure = showPinFailure(id);
    ASSERT_TRUE(failure);
    OutputToastRenderer& renderer = *failure;
    const auto detailsAbove = [&] {
        QWidget* details = renderer.detailsWindow();
        if (!details || !exposed(details))
            return false;
        const std::vector<quint64> stacking = clientStacking();
        const auto at = [&](QWidget* w) { return std::find(stacking.begin(), stacking.end(), quint64(w->winId())); };
        return at(details) != stacking.end() && at(&pin) != stacking.end() && at(details) > at(&pin);
    };
    const QPoint details = renderer.button()->mapToGlobal(renderer.button()->rect().center());
    pointAt(details, true);
    EXPECT_TRUE(runUntil(detailsAbove)) << "the details opened beneath the pin";
    // Read until it shows: a compositor paints the new stacking on its own time.
    const QRect shown = renderer.detailsWindow()->geometry();
    QImage desktop;
    EXPECT_TRUE(runUntil([&] {
        desktop = screen->grabWindow(0).toImage();
        return desktop.pixelColor(shown.center()) != QColor(166, 181, 141);
    })) << "the pin covers the details";
    saveTestImage(desktop, QStringLiteral("toast-details-above-pin-%1").arg(windows->hasCompositor() ? "composited" : "plain"));

    // The pin raised (a click on it), then "详情" again.
    windows->raise(&pin);
    ASSERT_TRUE(runUntil([&] { return !detailsAbove(); }));
    pointAt(details, true);
    EXPECT_TRUE(runUntil(detailsAbove)) << "the details stayed beneath the pin";
    coordinator->remove(id);
}

// Opened above the pins, the details then behave as an ordinary window: another program's
// window that the user activates stands above them (the pin, on top of other programs, still
// stands above it). "详情" brings them above the pins again.
TEST_F(ToastWindowsX11, DetailsAreAnOrdinaryWindowOnceAnotherProgramIsActivated)
{
    Backdrop pin(QColor(166, 181, 141));
    ASSERT_TRUE(showAsPin(pin, QRect(screen->geometry().topLeft() + QPoint(40, 40), QSize(200, 150))));

    const QUuid id = QUuid::createUuid();
    OutputToastRenderer* failure = showPinFailure(id);
    ASSERT_TRUE(failure);
    OutputToastRenderer& renderer = *failure;
    const auto stacked = [](std::initializer_list<quint64> bottomFirst) {
        const std::vector<quint64> stacking = clientStacking();
        auto from = stacking.begin();
        for (quint64 window : bottomFirst) {
            from = std::find(from, stacking.end(), window);
            if (from == stacking.end())
                return false;
        }
        return true;
    };
    const QPoint button = renderer.button()->mapToGlobal(renderer.button()->rect().center());
    pointAt(button, true);
    ASSERT_TRUE(runUntil([&] { return renderer.detailsWindow() && exposed(renderer.detailsWindow()); }));
    QWidget* details = renderer.detailsWindow();
    ASSERT_TRUE(runUntil([&] { return stacked({quint64(pin.winId()), quint64(details->winId())}); }));

    // Another program's window over the details, activated as a click on it would.
    ForeignWindow other(nativeGeometry(*details).adjusted(-20, -20, 20, 20), qRgb(40, 60, 160));
    ASSERT_TRUE(other.ready());
    X11Environment::server()->run(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), QString::number(other.id())});
    EXPECT_TRUE(runUntil([&] { return stacked({quint64(details->winId()), quint64(other.id())}); }))
        << "the details stay above the program the user turned to";
    EXPECT_TRUE(stacked({quint64(other.id()), quint64(pin.winId())})) << "the pin stays on top";

    pointAt(button, true);
    EXPECT_TRUE(runUntil([&] { return stacked({quint64(other.id()), quint64(pin.winId()), quint64(details->winId())}); }))
        << "the details came back beneath";
    coordinator->remove(id);
}

} // namespace
