/*
 * Supplies the X11 capture tests with windows of known colour (our own widgets and a child
 * process's window), conversions between Qt's logical geometry and native root pixels, waits that
 * poll the screen until a window is really drawn, and drivers for a capture and for RandR monitor
 * changes on the test's private server. The server's options are the single source of monitor
 * count and size, and nativeMonitor assumes equal monitors side by side in one row. A
 * ForeignWindow's id and nativeRect are meaningful only after ready() has parsed the child's
 * reply.
 */
#include "X11CaptureHelpers.h"

#include "app/capture/CaptureFailure.h"
#include "support/TaskOutcome.h"
#include "support/TestSupport.h"
#include "support/X11Environment.h"

#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QScreen>
#include <QWindow>

#include <gtest/gtest.h>

namespace vorlith::test {

ForeignWindow::ForeignWindow(const QRect& native, QRgb colour) : m_size(native.size())
{
    // The child gets x, y, width, height and the colour as hex with alpha masked off, so orange is
    // passed as "ff8000".
    m_process.start(QStringLiteral(VORLITH_COLOUR_WINDOW),
                    {QString::number(native.x()), QString::number(native.y()), QString::number(native.width()),
                     QString::number(native.height()), QString::number(colour & 0xffffff, 16)});
}

ForeignWindow::~ForeignWindow()
{
    // The child's standard input is closed first, then it gets up to 3 s to end before being
    // killed, and a further wait lets the killed process be reaped.
    m_process.closeWriteChannel();
    if (!m_process.waitForFinished(3000))
        m_process.kill();
    m_process.waitForFinished(1000);
}

bool ForeignWindow::ready()
{
    // On a 10 s timeout the child's state, exit code, error and stderr go into the test failure,
    // since a silent child is otherwise hard to diagnose.
    const bool ok = runUntil([&] { return m_process.canReadLine(); }, 10s);
    if (!ok) {
        ADD_FAILURE() << "colour_window: state " << m_process.state() << ", exit " << m_process.exitCode()
                      << ", error " << m_process.error() << ", stderr "
                      << m_process.readAllStandardError().toStdString();
        return false;
    }
    // The reply must be exactly three space-separated fields: window id, origin x, origin y.
    // Otherwise the id stays 0, and nativeRect pairs the reported origin with the size asked for
    // in the constructor.
    const QList<QByteArray> parts = m_process.readLine().trimmed().split(' ');
    if (parts.size() != 3)
        return false;
    m_id = parts[0].toUInt();
    m_origin = QPoint(parts[1].toInt(), parts[2].toInt());
    return true;
}

void GradientWindow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // Runs corner to corner, from top-left to bottom-right.
    QLinearGradient gradient(0, 0, width(), height());
    gradient.setColorAt(0, m_from);
    gradient.setColorAt(1, m_to);
    painter.fillRect(rect(), gradient);
}

const XvfbOptions& options()
{
    return X11Environment::server()->options();
}

QString configName()
{
    const XvfbOptions& o = options();
    // Two monitors at scale 2 under a window manager give "m2-s2-wm".
    return QStringLiteral("m%1-s%2%3").arg(o.monitors).arg(o.scale).arg(o.windowManager ? "-wm" : "");
}

bool OwnWindowPair::show(QScreen* screen)
{
    const QPoint origin = screen->geometry().topLeft();
    // Both are 240x160 at y 120 from the screen's logical corner, at x 100 and 420, leaving an
    // 80-point gap between them.
    hidden.setGeometry(QRect(origin + QPoint(100, 120), QSize(240, 160)));
    kept.setGeometry(QRect(origin + QPoint(420, 120), QSize(240, 160)));
    hidden.show();
    kept.show();
    // Short-circuits, so kept is not waited for once hidden has failed.
    return shownAndDrawn(hidden, magenta) && shownAndDrawn(kept, cyan);
}

int replaceMonitor(const QString& name, const QRect& bounds, const std::function<void()>& seenGone)
{
    XvfbServer& server = *X11Environment::server();
    // The delete's exit status is ignored; only the set's status is returned.
    server.run(QStringLiteral("xrandr"), {QStringLiteral("--delmonitor"), name});
    if (seenGone)
        seenGone();
    // Millimetres at 96 dpi: 1920x1080 at (1920, 0) becomes "1920/508x1080/286+1920+0".
    const auto millimetres = [](int pixels) { return qRound(pixels * 25.4 / 96); };
    return server.run(QStringLiteral("xrandr"),
                      {QStringLiteral("--setmonitor"), name,
                       QStringLiteral("%1/%2x%3/%4+%5+%6")
                           .arg(bounds.width())
                           .arg(millimetres(bounds.width()))
                           .arg(bounds.height())
                           .arg(millimetres(bounds.height()))
                           .arg(bounds.x())
                           .arg(bounds.y()),
                       QStringLiteral("none")});
}

QRect nativeMonitor(int index)
{
    // With 1280-wide monitors, index 2 starts at x 2560.
    return QRect(index * options().width, 0, options().width, options().height);
}

QScreen* screenAt(int index)
{
    const QList<QScreen*> screens = QGuiApplication::screens();
    // An index past the last screen yields nullptr.
    return index < screens.size() ? screens[index] : nullptr;
}

// The frame of the screen with this logical geometry.
const FrozenDisplay* frameOf(const std::vector<FrozenDisplay>& frames, QScreen* screen)
{
    // The first frame whose screenFrame equals the screen's logical geometry wins; nullptr when
    // none does.
    for (const FrozenDisplay& frame : frames)
        if (frame.screenFrame == toRect(QRectF(screen->geometry())))
            return &frame;
    return nullptr;
}

// A window's rectangle in native pixels of the root, from its logical geometry.
QRect nativeGeometry(const QWidget& window)
{
    QScreen* screen = window.screen();
    const double scale = screen->devicePixelRatio();
    const QRect logical = window.geometry();
    const QPoint screenOrigin = screen->geometry().topLeft(); // Qt keeps the native corner
    // Only the offset from the screen's corner is scaled: at scale 2 a 240x160 window 100,120 from
    // the corner becomes 480x320 at 200,240 from it.
    const QPoint offset = logical.topLeft() - screenOrigin;
    return QRect(screenOrigin + QPoint(qRound(offset.x() * scale), qRound(offset.y() * scale)),
                 QSize(qRound(logical.width() * scale), qRound(logical.height() * scale)));
}

// Reads one pixel of the root through Qt, to wait until a window has been drawn.
QRgb rootPixel(const QPoint& native)
{
    for (QScreen* screen : QGuiApplication::screens()) {
        const QPoint local = native - screen->geometry().topLeft();
        // Each screen is grabbed whole until one contains the point. Alpha is forced opaque, and 0
        // for a point on no screen never equals an opaque colour.
        const QImage image = screen->grabWindow(0).toImage();
        if (QRect(QPoint(0, 0), image.size()).contains(local))
            return image.pixel(local) | 0xff000000u;
    }
    return 0;
}

bool shownAndDrawn(QWidget& window, QRgb colour)
{
    // All three must hold at once within 10 s, with the expected colour also forced opaque.
    return runUntil([&] {
        return window.isVisible() && window.windowHandle()->isExposed() &&
               rootPixel(nativeGeometry(window).center()) == (colour | 0xff000000u);
    }, 10s);
}

std::vector<FrozenDisplay> captureAll(CaptureService& service)
{
    // Waits up to 20 s. A failure is reported with its message when it is a CaptureFailure, and
    // the empty vector returned when there is no value makes callers' size checks fail instead of
    // crashing.
    auto outcome = finish(service.capture(), 20s);
    EXPECT_TRUE(outcome.finished);
    if (const auto failure = outcome.errorAs<CaptureFailure>())
        ADD_FAILURE() << "capture failed: " << failure->what();
    else if (outcome.error)
        ADD_FAILURE() << "capture threw";
    return outcome.value ? std::move(*outcome.value) : std::vector<FrozenDisplay>{};
}

// A rectangle in native pixels of the root as local points of a frame.
Rect localPoints(const QRect& native, const QRect& monitor, double scale)
{
    // Native x 2120 on a monitor starting at 1920 at scale 2 gives local x 100.
    return Rect((native.x() - monitor.x()) / scale, (native.y() - monitor.y()) / scale, native.width() / scale,
                native.height() / scale);
}

bool containsRect(const Rect& outer, const Rect& inner)
{
    return outer.containsRect(inner);
}

// The first pixel whose colour differs, or (-1, -1).
QPoint firstDifference(const QImage& a, const QImage& b)
{
    // Scans a's size in row-major order, ignoring alpha on both sides.
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if ((a.pixel(x, y) | 0xff000000u) != (b.pixel(x, y) | 0xff000000u))
                return QPoint(x, y);
    return QPoint(-1, -1);
}

} // namespace vorlith::test
