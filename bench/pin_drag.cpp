// One drag step of a pinned image: from an XTest pointer motion (button 1 held) until the
// server reports, on the benchmark's own connection, both the image window's frame and the
// control strip at their new places (ConfigureNotify).
//
// A 3840 x 2160 document with 20 marks is pinned about 1440 points wide on a 1456 x 1000 Xvfb
// under openbox, in pin_harness, a process of its own, with the real window controller, editor
// view and window service. The baseline, in the same run and timed the same way: one plain
// top-level QWidget of the pin's size, managed by the same window manager, moving itself in its
// mouse move handler ("plain-window"); the pin is hidden meanwhile.
//
// Reported: drag_ms (our median step), plain_move_ms, ratio_vs_plain_move (ours / plain) and
// host_repaints (paints of the pin's editor view during its steps: a move repaints nothing of
// the image, so 0).
//
// BM_TenPinsWhileAnotherWindowIsConfigured: what the pins cost while another program's windows
// are raised ten times a second, each over the other (a clock and a panel keeping themselves
// above), as the server reports it to every client watching the root. Ten pins in pin_harness for 10 s, then the same harness
// with every pin closed for 10 s: pins_cpu_ms and no_pins_cpu_ms (the harness's processor time
// in each), ratio_vs_no_pins.
//
// BM_PinDragAcrossThreePins: the first of four pins that overlap (plain 480 x 320 pictures), the
// bottom one, dragged across the other three: its press raises it, and each XTest motion of 8
// points, 60 to the right and 60 back, is waited for until the server reports the image window's
// frame at its new place. What stands beneath the dragged pin changes at every step. Reported:
// frames_per_second (steps shown a second) and cpu_ms_per_step (the harness, the X server, the
// window manager and the compositor together; ours_, server_ and manager_ms_per_step apart), then the same drag in the same run with the three
// others hidden (alone_frames_per_second, alone_cpu_ms_per_step), and the ratios of the two
// (fps_ratio_vs_alone, cpu_ratio_vs_alone). Starts its own Xvfb (VORLITH_XVFB adds to its
// configuration: `wm=mutter`, `compositor=1`).
#include "PinBench.h"
#include "X11Bench.h"
#include "platform/x11/XcbConnection.h"
#include "support/ProcessStat.h"
#include "support/XcbPeer.h"

#include <QApplication>
#include <QImage>
#include <QTemporaryDir>

#include <unistd.h>

#include <xcb/xtest.h>

#include <benchmark/benchmark.h>


#include <cstdlib>
#include <memory>
#include <optional>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace vorlith;
using bench::Clock;
using bench::median;
using test::field;

QRect rectOf(const QString& text)
{
    const QStringList parts = text.split(QLatin1Char(','));
    return parts.size() == 4 ? QRect(parts[0].toInt(), parts[1].toInt(), parts[2].toInt(), parts[3].toInt()) : QRect();
}

// The benchmark's own connection: the pointer through XTest, and where windows stand from the
// server's ConfigureNotify events.
class Watcher {
public:
    Watcher() : m_xcb(XcbConnection::open()) {}
    bool isValid() const { return m_xcb != nullptr; }

    // The top-level that stands for a window on the root (its window manager's frame, or the
    // window itself), watched from now on; answers its x on the root.
    std::optional<xcb_window_t> watch(xcb_window_t window)
    {
        xcb_connection_t* c = m_xcb->get();
        xcb_window_t top = window;
        for (;;) {
            xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, top), nullptr);
            if (!tree)
                return std::nullopt;
            const xcb_window_t parent = tree->parent;
            free(tree);
            if (parent == m_xcb->root() || parent == XCB_NONE)
                break;
            top = parent;
        }
        const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        xcb_change_window_attributes(c, top, XCB_CW_EVENT_MASK, &mask);
        xcb_get_geometry_reply_t* geometry = xcb_get_geometry_reply(c, xcb_get_geometry(c, top), nullptr);
        if (!geometry)
            return std::nullopt;
        m_x[top] = geometry->x;
        free(geometry);
        return top;
    }
    int x(xcb_window_t top) const { return m_x.at(top); }

    void pointer(uint8_t type, uint8_t detail, QPoint at = {})
    {
        xcb_test_fake_input(m_xcb->get(), type, detail, XCB_CURRENT_TIME, type == XCB_MOTION_NOTIFY ? m_xcb->root() : XCB_NONE,
                            int16_t(at.x()), int16_t(at.y()), 0);
        xcb_flush(m_xcb->get());
    }

    // Waits until every window has reported standing at its x; false after a second.
    bool waitFor(const std::map<xcb_window_t, int>& expected)
    {
        auto done = [&] {
            for (const auto& [window, x] : expected)
                if (m_x[window] != x)
                    return false;
            return true;
        };
        if (done())
            return true;
        const auto moved = [&](const xcb_generic_event_t* event) {
            if ((event->response_type & 0x7f) == XCB_CONFIGURE_NOTIFY) {
                const auto* configure = reinterpret_cast<const xcb_configure_notify_event_t*>(event);
                if (m_x.count(configure->window) && !(event->response_type & 0x80))
                    m_x[configure->window] = configure->x;
            }
            return done();
        };
        return peer::pumpEvents(m_xcb->get(), moved, std::chrono::seconds(1)) == peer::Pumped::done;
    }

private:
    std::unique_ptr<XcbConnection> m_xcb;
    std::map<xcb_window_t, int> m_x;
};

// Drags with the button held from `press`, 4 points a step, 8 steps left then 8 back; each step's
// time from the motion until every watched window stands where it should.
std::optional<std::vector<double>> drag(Watcher& watcher, QPoint press, const std::vector<xcb_window_t>& windows,
                                        int steps)
{
    watcher.pointer(XCB_MOTION_NOTIFY, 0, press);
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    watcher.pointer(XCB_BUTTON_PRESS, 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    std::map<xcb_window_t, int> start;
    for (xcb_window_t w : windows)
        start[w] = watcher.x(w);
    std::vector<double> times;
    int offset = 0;
    for (int i = 0; i < steps; ++i) {
        offset += (i / 8) % 2 ? 4 : -4; // leftwards first: the strip keeps inside the screen
        std::map<xcb_window_t, int> expected;
        for (xcb_window_t w : windows)
            expected[w] = start[w] + offset;
        const Clock::time_point began = Clock::now();
        watcher.pointer(XCB_MOTION_NOTIFY, 0, press + QPoint(offset, 0));
        if (!watcher.waitFor(expected)) {
            watcher.pointer(XCB_BUTTON_RELEASE, 1);
            return std::nullopt;
        }
        times.push_back(bench::milliseconds(Clock::now() - began));
    }
    watcher.pointer(XCB_BUTTON_RELEASE, 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    return times;
}

xcb_window_t windowId(const QString& text)
{
    return xcb_window_t(text.toULongLong(nullptr, 16));
}

void BM_PinDragVsPlainMove(benchmark::State& state)
{
    QTemporaryDir folder;
    test::HarnessProcess harness(QStringLiteral(VORLITH_PIN_HARNESS));
    Watcher watcher;
    if (!watcher.isValid()) {
        state.SkipWithError("no connection to the server");
        return;
    }
    if (const std::optional<const char*> failed = bench::pinDisplay(harness, folder)) {
        state.SkipWithError(*failed);
        return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    harness.send("state");
    const std::optional<QString> pin = harness.line(QStringLiteral("pin index=0"));
    harness.line(QStringLiteral("end"));
    if (!pin) {
        state.SkipWithError("no state");
        return;
    }
    const QRect frame = rectOf(field(*pin, QStringLiteral("frame")));
    const std::optional<xcb_window_t> content = watcher.watch(windowId(field(*pin, QStringLiteral("content"))));
    const std::optional<xcb_window_t> strip = watcher.watch(windowId(field(*pin, QStringLiteral("strip"))));
    if (!content || !strip) {
        state.SkipWithError("cannot watch the pin's windows");
        return;
    }
    harness.send("paints pin=0");
    const std::optional<QString> paintsBefore = harness.line(QStringLiteral("paints"));
    const int steps = int(state.max_iterations);
    // The press lands on the image, away from the strip and the badge.
    const QPoint press = frame.center() + QPoint(0, frame.height() / 4);
    std::optional<std::vector<double>> ours = drag(watcher, press, {*content, *strip}, steps);
    harness.send("paints pin=0");
    const std::optional<QString> paintsAfter = harness.line(QStringLiteral("paints"));
    if (!ours) {
        state.SkipWithError("the pin did not follow the pointer");
        return;
    }

    harness.send("visible pin=0 off");
    harness.line(QStringLiteral("visible"));
    harness.send("plain-window pin=0");
    const std::optional<QString> plainLine = harness.line(QStringLiteral("plain-window"));
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    const std::optional<xcb_window_t> plainWindow =
        plainLine ? watcher.watch(windowId(field(*plainLine, QStringLiteral("xid")))) : std::nullopt;
    if (!plainWindow) {
        state.SkipWithError("no plain window");
        return;
    }
    const QRect plainFrame = rectOf(field(*plainLine, QStringLiteral("frame")));
    std::optional<std::vector<double>> plain =
        drag(watcher, plainFrame.center() + QPoint(0, plainFrame.height() / 4), {*plainWindow}, steps);
    if (!plain) {
        state.SkipWithError("the plain window did not follow the pointer");
        return;
    }
    size_t i = 0;
    for (auto _ : state)
        state.SetIterationTime((*ours)[std::min(i++, ours->size() - 1)] / 1000);
    state.counters["drag_ms"] = median(*ours);
    state.counters["plain_move_ms"] = median(*plain);
    state.counters["ratio_vs_plain_move"] = median(*ours) / median(*plain);
    if (paintsBefore && paintsAfter)
        state.counters["host_repaints"] = field(*paintsAfter, QStringLiteral("host")).toDouble()
                                        - field(*paintsBefore, QStringLiteral("host")).toDouble();
}

BENCHMARK(BM_PinDragVsPlainMove)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(64);

// Two windows of another program that take turns at the top, ten raises a second, as a clock
// and a panel that each keep themselves above do. The server reports each raise with the
// window's geometry unchanged and the sibling it named the last time (the other one), since a
// window that others are raised over hears nothing. Override-redirect: what they ask for is
// done, with no window manager between.
class Ticker {
public:
    Ticker() : m_xcb(XcbConnection::open())
    {
        if (!m_xcb)
            return;
        xcb_connection_t* c = m_xcb->get();
        for (xcb_window_t& window : m_windows) {
            window = xcb_generate_id(c);
            const uint32_t values[] = {0x303030u, 1u};
            xcb_create_window(c, XCB_COPY_FROM_PARENT, window, m_xcb->root(), 8, 8, 160, 24, 0,
                              XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT,
                              XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
            xcb_map_window(c, window);
        }
        XcbConnection::sync(c);
    }
    bool isValid() const { return m_xcb != nullptr; }

    // Ten raises a second for `span`.
    void tick(std::chrono::milliseconds span)
    {
        const Clock::time_point end = Clock::now() + span;
        for (Clock::time_point next = Clock::now(); next < end; next += std::chrono::milliseconds(100)) {
            std::this_thread::sleep_until(next);
            const uint32_t values[] = {XCB_STACK_MODE_ABOVE};
            xcb_configure_window(m_xcb->get(), m_windows[m_turn], XCB_CONFIG_WINDOW_STACK_MODE, values);
            xcb_flush(m_xcb->get());
            m_turn = 1 - m_turn;
        }
        XcbConnection::sync(m_xcb->get());
    }

private:
    std::unique_ptr<XcbConnection> m_xcb;
    xcb_window_t m_windows[2] = {XCB_WINDOW_NONE, XCB_WINDOW_NONE};
    int m_turn = 0; // the one below, raised next
};

// Waits (5 s at most) until the harness has used no processor time for 300 ms: what opening or
// closing pins leaves to do is not counted.
void settle(qint64 pid)
{
    qint64 before = test::ProcessStat::of(pid).cpuTicks;
    for (int i = 0; i < 16; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        const qint64 now = test::ProcessStat::of(pid).cpuTicks;
        if (now == before)
            return;
        before = now;
    }
}

// The harness's processor time while the ticker ticks for `span`, in milliseconds.
double cpuWhileTicking(qint64 pid, Ticker& ticker, std::chrono::milliseconds span)
{
    const qint64 before = test::ProcessStat::of(pid).cpuTicks;
    ticker.tick(span);
    // What the last ticks woke.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    return double(test::ProcessStat::of(pid).cpuTicks - before) * 1000.0 / double(sysconf(_SC_CLK_TCK));
}

void BM_TenPinsWhileAnotherWindowIsConfigured(benchmark::State& state)
{
    QTemporaryDir folder;
    test::HarnessProcess harness(QStringLiteral(VORLITH_PIN_HARNESS));
    Ticker ticker;
    if (!ticker.isValid() || !harness.line(QStringLiteral("ready"))) {
        state.SkipWithError("no harness or no connection to the server");
        return;
    }
    QImage image(480, 320, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(230, 120, 40));
    const QString png = folder.filePath(QStringLiteral("pin.png"));
    image.save(png);
    constexpr int pins = 10;
    for (int i = 0; i < pins; ++i) {
        harness.send(QStringLiteral("open %1 near=%2,%3").arg(png).arg(300 + 60 * i).arg(300 + 40 * i).toUtf8());
        if (!harness.line(QStringLiteral("opened"), std::chrono::seconds(30))) {
            state.SkipWithError("a pin did not show");
            return;
        }
    }
    const std::chrono::milliseconds span(10000);
    const qint64 pid = harness.processId();
    settle(pid);
    double withPins = 0;
    double withoutPins = 0;
    for (auto _ : state) {
        withPins = cpuWhileTicking(pid, ticker, span);
        for (int i = 0; i < pins; ++i) {
            harness.send(QStringLiteral("close pin=%1").arg(i).toUtf8());
            if (!harness.line(QStringLiteral("closed"))) {
                state.SkipWithError("a pin did not close");
                return;
            }
        }
        settle(pid);
        withoutPins = cpuWhileTicking(pid, ticker, span);
        state.SetIterationTime(bench::seconds(span));
    }
    state.counters["pins_cpu_ms"] = withPins;
    state.counters["no_pins_cpu_ms"] = withoutPins;
    state.counters["ratio_vs_no_pins"] = withPins / std::max(withoutPins, 1000.0 / double(sysconf(_SC_CLK_TCK)));
}

BENCHMARK(BM_TenPinsWhileAnotherWindowIsConfigured)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

// The server the benchmarks run on: its window manager's and compositor's processor time count.
const test::XvfbServer* g_server = nullptr;

// The processor time of the harness, of the X server, and of the window manager with the
// compositor, in ticks.
struct SessionTicks {
    qint64 ours = 0;
    qint64 server = 0;
    qint64 manager = 0;
};

SessionTicks sessionTicks(qint64 harness)
{
    const auto ticks = [](qint64 pid) { return pid > 0 ? std::max<qint64>(test::ProcessStat::of(pid).cpuTicks, 0) : 0; };
    SessionTicks now{ticks(harness), 0, 0};
    if (g_server) {
        now.server = ticks(g_server->pid());
        now.manager = ticks(g_server->windowManagerPid()) + ticks(g_server->compositorPid());
    }
    return now;
}

struct Sweep {
    double framesPerSecond = 0;
    // Processor time a step: all together, ours, the X server's, the window manager's with the
    // compositor's.
    double cpuMsPerStep = 0;
    double oursMsPerStep = 0;
    double serverMsPerStep = 0;
    double managerMsPerStep = 0;
};

// A drag with the button held from `press`, `steps` motions of 8 points to the right and as many
// back, each waited for until `window` stands where it should.
std::optional<Sweep> sweep(Watcher& watcher, QPoint press, xcb_window_t window, int steps, qint64 harness)
{
    watcher.pointer(XCB_MOTION_NOTIFY, 0, press);
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    watcher.pointer(XCB_BUTTON_PRESS, 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const int start = watcher.x(window);
    const SessionTicks before = sessionTicks(harness);
    const Clock::time_point began = Clock::now();
    int offset = 0;
    for (int i = 0; i < 2 * steps; ++i) {
        offset += i < steps ? 8 : -8;
        watcher.pointer(XCB_MOTION_NOTIFY, 0, press + QPoint(offset, 0));
        if (!watcher.waitFor({{window, start + offset}})) {
            watcher.pointer(XCB_BUTTON_RELEASE, 1);
            return std::nullopt;
        }
    }
    const double seconds = bench::seconds(Clock::now() - began);
    const SessionTicks after = sessionTicks(harness);
    watcher.pointer(XCB_BUTTON_RELEASE, 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const auto perStep = [&](qint64 ticks) { return double(ticks) * 1000.0 / double(sysconf(_SC_CLK_TCK)) / (2 * steps); };
    Sweep result;
    result.framesPerSecond = 2 * steps / seconds;
    result.oursMsPerStep = perStep(after.ours - before.ours);
    result.serverMsPerStep = perStep(after.server - before.server);
    result.managerMsPerStep = perStep(after.manager - before.manager);
    result.cpuMsPerStep = result.oursMsPerStep + result.serverMsPerStep + result.managerMsPerStep;
    return result;
}

void BM_PinDragAcrossThreePins(benchmark::State& state)
{
    QTemporaryDir folder;
    test::HarnessProcess harness(QStringLiteral(VORLITH_PIN_HARNESS));
    Watcher watcher;
    if (!watcher.isValid() || !harness.line(QStringLiteral("ready"))) {
        state.SkipWithError("no harness or no connection to the server");
        return;
    }
    QImage image(480, 320, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(60, 110, 230));
    const QString png = folder.filePath(QStringLiteral("pin.png"));
    image.save(png);
    // The dragged pin first, the others over it and over each other, further right.
    const QPoint places[] = {QPoint(400, 500), QPoint(620, 420), QPoint(740, 500), QPoint(860, 580)};
    for (const QPoint place : places) {
        harness.send(QStringLiteral("open %1 near=%2,%3").arg(png).arg(place.x()).arg(place.y()).toUtf8());
        if (!harness.line(QStringLiteral("opened"), std::chrono::seconds(30))) {
            state.SkipWithError("a pin did not show");
            return;
        }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    harness.send("state");
    const std::optional<QString> dragged = harness.line(QStringLiteral("pin index=0"));
    harness.line(QStringLiteral("end"));
    const std::optional<xcb_window_t> content =
        dragged ? watcher.watch(windowId(field(*dragged, QStringLiteral("content")))) : std::nullopt;
    if (!content) {
        state.SkipWithError("cannot watch the dragged pin");
        return;
    }
    const QRect frame = rectOf(field(*dragged, QStringLiteral("frame")));
    // On the dragged pin's left part, which no other pin covers.
    const QPoint press(frame.left() + 60, frame.center().y());
    const int steps = 60;
    const qint64 pid = harness.processId();
    settle(pid);
    const std::optional<Sweep> across = sweep(watcher, press, *content, steps, pid);
    for (int i = 1; i < 4; ++i) {
        harness.send(QStringLiteral("visible pin=%1 off").arg(i).toUtf8());
        harness.line(QStringLiteral("visible"));
    }
    settle(pid);
    const std::optional<Sweep> alone = sweep(watcher, press, *content, steps, pid);
    if (!across || !alone) {
        state.SkipWithError("the pin did not follow the pointer");
        return;
    }
    for (auto _ : state)
        state.SetIterationTime(1.0 / across->framesPerSecond);
    state.counters["frames_per_second"] = across->framesPerSecond;
    state.counters["cpu_ms_per_step"] = across->cpuMsPerStep;
    state.counters["alone_frames_per_second"] = alone->framesPerSecond;
    state.counters["alone_cpu_ms_per_step"] = alone->cpuMsPerStep;
    state.counters["ours_ms_per_step"] = across->oursMsPerStep;
    state.counters["server_ms_per_step"] = across->serverMsPerStep;
    state.counters["manager_ms_per_step"] = across->managerMsPerStep;
    state.counters["fps_ratio_vs_alone"] = across->framesPerSecond / alone->framesPerSecond;
    state.counters["cpu_ratio_vs_alone"] = across->cpuMsPerStep / std::max(alone->cpuMsPerStep, 0.001);
}

BENCHMARK(BM_PinDragAcrossThreePins)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    vorlith::test::XvfbServer xvfb;
    if (!vorlith::bench::startPinXvfb(xvfb, "wm=openbox", "bench_pin_drag"))
        return EXIT_FAILURE;
    g_server = &xvfb;
    QApplication app(argc, argv);
    return vorlith::bench::runBenchmarks(argc, argv);
}
