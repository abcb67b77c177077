// What an idle pin costs in memory: ten 1920 x 1080 images pinned on a 1920 x 1080 Xvfb under
// openbox, in pin_harness (the real window controllers, editor views and window service), placed
// as F2 places them: under the pointer, each new one over the one before. The pointer then moves
// off them all, so that none is hovered and only the last one added is active.
//
// frames_per_pin: the growth of the harness's resident memory (VmRSS) from before the ten pins
// to 1.5 s after the last one showed, divided by ten and by the bytes of one frame (1920 x 1080
// x 4). A pin needs its image and its window's backing store (a little under one frame at the
// fitted size): about 2; the active pin shows its border, whose window has a store of its own.
// idle_frames_per_pin: the growth from the first pin to the tenth, divided by nine: each pin
// added leaves the one before it idle. One small pin is opened and closed first, so what the
// first pin of a process loads once (fonts, icons, the toolbar's code) is not counted ten times.
//
// The baseline, in another harness process of the same run and measured the same way: ten plain
// top-level QWidgets, each keeping its decoded image and drawing it scaled into a window of the
// pin's size (plain_frames_per_window). ratio_vs_plain = frames_per_pin / plain_frames_per_window.
// server_frames_per_pin: the X server's growth over the ten pins, read the same way (what it
// reads of our windows' shared backing stores). Starts its own Xvfb (VORLITH_XVFB adds to its
// configuration: "compositor=1").
#include "X11Bench.h"
#include "harness/HarnessProcess.h"
#include "platform/x11/XcbConnection.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <xcb/xtest.h>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <thread>

namespace {

using namespace vorlith;
using namespace std::chrono_literals;
using test::field;

constexpr int pins = 10;
constexpr double frameBytes = 1920.0 * 1080.0 * 4.0;

test::XvfbServer* server = nullptr;

// A picture with detail in every row, so that nothing in it compresses or is shared.
bool writeImage(const QString& path, QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    for (int y = 0; y < size.height(); y += 40)
        for (int x = 0; x < size.width(); x += 40)
            painter.fillRect(x, y, 40, 40, QColor::fromHsv((x / 40 * 7 + y / 40 * 13) % 360, 160, 220));
    painter.end();
    return image.save(path);
}

// Where the pins are opened, as F2 opens them: under the pointer.
const QPoint pinCentre(960, 540);

// The pointer to a point of the screen (XTest, as the user's own motion).
void movePointer(QPoint to)
{
    std::unique_ptr<XcbConnection> xcb = XcbConnection::open();
    if (!xcb)
        return;
    xcb_test_fake_input(xcb->get(), XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, xcb->root(), int16_t(to.x()),
                        int16_t(to.y()), 0);
    xcb_flush(xcb->get());
    std::this_thread::sleep_for(200ms);
}

// The pointer to the screen's corner, outside every pin (they keep 8 points clear of it).
void parkPointer()
{
    movePointer(QPoint(1, 1));
}

double framesOf(qint64 kib)
{
    return double(kib) * 1024.0 / pins / frameBytes;
}

struct Growth {
    qint64 harnessKiB = 0;
    qint64 serverKiB = 0;
    qint64 afterFirstKiB = 0; // from the first pin shown to the last
};

// The harness's memory once what a new pin freed has been given back.
qint64 settledKiB(const test::HarnessProcess& harness)
{
    std::this_thread::sleep_for(700ms);
    return bench::residentKiB(harness.processId());
}

// The pins: a small one opened and closed first, then ten of the large image, each under the
// pointer at the screen's middle; then the pointer leaves them. The frame of the last one is
// answered for the baseline.
std::optional<Growth> measurePins(const QString& small, const QString& large, QRect& frame)
{
    test::HarnessProcess harness(QStringLiteral(VORLITH_PIN_HARNESS));
    if (!harness.line(QStringLiteral("ready")))
        return std::nullopt;
    movePointer(pinCentre);
    harness.send(QStringLiteral("open %1 near=960,540").arg(small).toUtf8());
    if (!harness.line(QStringLiteral("opened")))
        return std::nullopt;
    harness.send("close pin=0");
    if (!harness.line(QStringLiteral("closed")))
        return std::nullopt;
    std::this_thread::sleep_for(1500ms);
    const qint64 harnessBefore = bench::residentKiB(harness.processId());
    const qint64 serverBefore = bench::residentKiB(server->pid());
    qint64 harnessFirst = 0;
    for (int i = 0; i < pins; ++i) {
        harness.send(QStringLiteral("open %1 near=960,540").arg(large).toUtf8());
        if (!harness.line(QStringLiteral("opened"), 30s))
            return std::nullopt;
        // The user's hand is never quite still: the new pin, once the window manager has mapped
        // it, has the pointer moving on it.
        std::this_thread::sleep_for(300ms);
        movePointer(pinCentre + QPoint(i % 2 ? 2 : -2, 0));
        if (i == 0)
            harnessFirst = settledKiB(harness);
    }
    // Off every pin, across the last one only (the pins beneath it see the pointer no more).
    movePointer(QPoint(pinCentre.x(), 4));
    parkPointer();
    std::this_thread::sleep_for(800ms);
    const qint64 harnessAfter = settledKiB(harness);
    const qint64 serverAfter = bench::residentKiB(server->pid());
    harness.send("state");
    const std::optional<QString> last = harness.line(QStringLiteral("pin index=%1").arg(pins));
    harness.line(QStringLiteral("end"));
    if (!last)
        return std::nullopt;
    const QStringList parts = field(*last, QStringLiteral("frame")).split(QLatin1Char(','));
    if (parts.size() == 4)
        frame = QRect(parts[0].toInt(), parts[1].toInt(), parts[2].toInt(), parts[3].toInt());
    return Growth{harnessAfter - harnessBefore, serverAfter - serverBefore, harnessAfter - harnessFirst};
}

// The baseline: ten plain windows of the pin's frame, each with its image.
std::optional<qint64> measurePlain(const QString& small, const QString& large, const QRect& frame)
{
    test::HarnessProcess harness(QStringLiteral(VORLITH_PIN_HARNESS));
    if (!harness.line(QStringLiteral("ready")))
        return std::nullopt;
    parkPointer();
    // What a first window of a process loads once, as for the pins.
    harness.send(QStringLiteral("plain-image %1 frame=0,0,300,200").arg(small).toUtf8());
    if (!harness.line(QStringLiteral("plain-shown")))
        return std::nullopt;
    std::this_thread::sleep_for(1500ms);
    const qint64 before = bench::residentKiB(harness.processId());
    const QString at = QStringLiteral("%1,%2,%3,%4").arg(frame.x()).arg(frame.y()).arg(frame.width()).arg(frame.height());
    for (int i = 0; i < pins; ++i) {
        harness.send(QStringLiteral("plain-image %1 frame=%2").arg(large, at).toUtf8());
        if (!harness.line(QStringLiteral("plain-shown"), 30s))
            return std::nullopt;
    }
    std::this_thread::sleep_for(1500ms);
    return bench::residentKiB(harness.processId()) - before;
}

void BM_PinMemoryVsPlainWindows(benchmark::State& state)
{
    QTemporaryDir folder;
    const QString small = folder.filePath(QStringLiteral("small.png"));
    const QString large = folder.filePath(QStringLiteral("large.png"));
    if (!writeImage(small, QSize(200, 120)) || !writeImage(large, QSize(1920, 1080))) {
        state.SkipWithError("cannot write the images");
        return;
    }
    QRect frame;
    std::optional<Growth> pinned;
    std::optional<qint64> plain;
    for (auto _ : state) {
        pinned = measurePins(small, large, frame);
        plain = pinned && !frame.isEmpty() ? measurePlain(small, large, frame) : std::nullopt;
    }
    if (!pinned || !plain) {
        state.SkipWithError("the pins or the plain windows did not show");
        return;
    }
    state.counters["frames_per_pin"] = framesOf(pinned->harnessKiB);
    // Each pin added after the first leaves the one before it idle (no longer the active pin,
    // its ring gone): what one more idle pin costs.
    state.counters["idle_frames_per_pin"] = framesOf(pinned->afterFirstKiB) * pins / (pins - 1);
    state.counters["plain_frames_per_window"] = framesOf(*plain);
    state.counters["ratio_vs_plain"] = double(pinned->harnessKiB) / double(*plain);
    state.counters["server_frames_per_pin"] = framesOf(pinned->serverKiB);
    state.counters["pin_window_frames"] = double(frame.width()) * frame.height() * 4.0 / frameBytes;
}

BENCHMARK(BM_PinMemoryVsPlainWindows)->Unit(benchmark::kSecond)->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    vorlith::test::XvfbServer xvfb;
    std::string configuration = "monitors=1,width=1920,height=1080,wm=openbox";
    if (const char* extra = std::getenv("VORLITH_XVFB"); extra && *extra)
        configuration += std::string(",") + extra;
    if (!vorlith::bench::startXvfb(xvfb, vorlith::test::XvfbOptions::parse(configuration), "bench_pin_memory"))
        return EXIT_FAILURE;
    server = &xvfb;
    QApplication app(argc, argv);
    return vorlith::bench::runBenchmarks(argc, argv);
}
