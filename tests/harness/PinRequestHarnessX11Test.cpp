// pin_request_harness under Xvfb and openbox: the --pin client against the instance of its
// display, the server's bounds as a real client meets them, and the clipboard road with xclip
// and the pin hot key pressed with xdotool.
// The pins are real windows: read back on the root, placed and stacked as xwininfo reports.
#include "../platform/X11CaptureHelpers.h"
#include "app/shell/instance/InstanceChannel.h"
#include "app/shell/instance/InstanceFolder.h"
#include "app/shell/pinrequests/PinServiceProvider.h"
#include "harness/HarnessProcess.h"
#include "harness/ServerStack.h"
#include "import/ImportFixtures.h"
#include "platform/x11/X11ApplicationFocus.h"
#include "support/TestProcess.h"
#include "support/TestSupport.h"
#include "support/X11ClipboardPeer.h"
#include "support/X11Environment.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalSocket>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>

#include <algorithm>
#include <iostream>
#include <unistd.h>

using namespace vorlith;
using namespace vorlith::test;
using namespace std::chrono_literals;

namespace {

// Fixture for the harness runs: a runtime folder that stands in as XDG_RUNTIME_DIR for every
// process it starts, where the instance's socket is derived, and a files folder holding the images
// and the text file the requests name. Each test gets its own pair of folders, so sockets and
// files of one test never meet another's.
class PinRequestHarnessX11 : public ::testing::Test {
protected:
    // a.png is 40x30 and b.png 50x20, both filled with the pin colour; these sizes are what the
    // "pinned" lines and the placed window rectangles are checked against. notes.txt is not an
    // image, so any request that includes it reports one skipped item.
    void SetUp() override
    {
        ASSERT_TRUE(runtime.isValid() && files.isValid());
        // Owner-only access on the runtime folder, as the XDG base directory rules require of a
        // runtime directory.
        QFile::setPermissions(runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        writePng(QStringLiteral("a.png"), {40, 30});
        writePng(QStringLiteral("b.png"), {50, 20});
        QFile notes(path(QStringLiteral("notes.txt")));
        ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
        notes.write("notes");
    }

    // Relative names such as "a.png" resolve to the same files because the client runs with this
    // folder as its working directory.
    QString path(const QString& name) const { return QDir(files.path()).filePath(name); }
    // Its ASSERT_TRUE only returns from this helper; the calling test goes on and meets the
    // missing file later.
    void writePng(const QString& name, QSize size)
    {
        QImage image(size, QImage::Format_ARGB32);
        image.fill(Qt::darkMagenta);
        QFile file(path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(pngBytes(image));
    }
    // Each process sees the display under test and this fixture's runtime folder, so its socket
    // path depends on both.
    QProcessEnvironment environment(const QString& display) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), display);
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        // The tests read a finished request's toast after its last line; a toast that went after
        // its moment on a loaded machine would fail them.
        env.insert(QStringLiteral("VORLITH_TEST_TOASTS_STAY"), QStringLiteral("1"));
        return env;
    }
    // The shared Xvfb server of the test environment; TwoDisplaysDoNotCross starts a second one of
    // its own.
    QString display() const { return X11Environment::server()->display(); }
    // Started without arguments the harness is an instance; callers wait for its "ready" line
    // before sending commands or running clients.
    std::unique_ptr<HarnessProcess> instance(const QString& onDisplay)
    {
        auto harness = std::make_unique<HarnessProcess>(QStringLiteral(VORLITH_PIN_REQUEST_HARNESS), QStringList{},
                                                        environment(onDisplay));
        return harness;
    }

    // The client's exit code (-1 until the run sets it), its stderr trimmed, which is where a
    // refusal sentence appears, and the wall time in milliseconds.
    struct ClientRun {
        int exitCode = -1;
        QString stderrText;
        qint64 ms = 0;
    };
    // Runs the harness as a --pin client from the files folder and waits up to ten seconds while
    // this test's event loop keeps turning.
    ClientRun client(const QStringList& arguments, const QString& onDisplay)
    {
        TestProcess process;
        process.setProcessEnvironment(environment(onDisplay));
        process.setWorkingDirectory(files.path());
        QElapsedTimer timer;
        timer.start();
        process.start(QStringLiteral(VORLITH_PIN_REQUEST_HARNESS), QStringList{QStringLiteral("--pin")} + arguments);
        // The instance answers on its own event loop; the client waits in its process.
        runUntil([&] { return process.state() == QProcess::NotRunning || process.waitForFinished(10); }, 10s);
        // The elapsed time covers the process start and the whole hand-over to the instance, not
        // only the socket exchange.
        return {process.exitCode(), QString::fromUtf8(process.readAllStandardError()).trimmed(), timer.elapsed()};
    }
    // The instance's "state" lines up to "end".
    QStringList state(HarnessProcess& harness)
    {
        // Remembers where the transcript stood, so only lines after this "state" are returned.
        const qsizetype from = harness.lines.size();
        harness.send("state");
        // An instance that never says "end" yields an empty list, which the callers' filters read
        // as no pins and no toasts.
        if (!harness.line(QStringLiteral("end")))
            return {};
        // The slice drops the closing "end". With 10 lines before and three answers plus "end"
        // after, the size is 14 and mid(10, 3) returns the three answers. Unasked lines arriving
        // meanwhile, such as "finished", land in the slice as well.
        return harness.lines.mid(from, harness.lines.size() - from - 1);
    }

    // The file's bytes on the clipboard as the type, offered by xclip; false when it is not.
    static bool putOnClipboard(const QString& file, const QString& type)
    {
        // Both xclip runs go through the server helper, so they talk to the display under test.
        XvfbServer& server = *X11Environment::server();
        const QString selection[] = {QStringLiteral("-selection"), QStringLiteral("clipboard")};
        // -i offers the file's bytes under the given target; a nonzero exit means xclip could not
        // take the selection.
        if (server.run(QStringLiteral("xclip"), {selection[0], selection[1], QStringLiteral("-t"), type, QStringLiteral("-i"), file}) != 0)
            return false;
        // xclip takes the selection from a child it forks: wait until the clipboard offers it.
        return runUntil([&] {
            // Asks the current owner for its TARGETS; the type's name among them shows the forked
            // child now owns the clipboard.
            QByteArray targets;
            server.run(QStringLiteral("xclip"),
                       {selection[0], selection[1], QStringLiteral("-o"), QStringLiteral("-t"), QStringLiteral("TARGETS")}, &targets);
            return targets.contains(type.toUtf8());
        });
    }

    // The XDG runtime folder of the processes this fixture starts.
    QTemporaryDir runtime;
    // The folder the test files live in and the client's working directory.
    QTemporaryDir files;
};

// Waits until every point of the root shows the colour.
bool rootShows(const std::vector<QPoint>& points, QRgb colour)
{
    // Alpha is masked off on both sides so only RGB counts; polls with runUntil's default timeout,
    // since pins appear after their "pinned" line.
    return runUntil([&] {
        return std::all_of(points.begin(), points.end(), [&](const QPoint& p) { return (rootPixel(p) & 0xffffff) == (colour & 0xffffff); });
    });
}

// A screenshot of the root window, taken with ImageMagick's import into the test output folder for
// inspection; its exit code is not checked and nothing asserts on the file.
void saveRoot(const QString& name)
{
    X11Environment::server()->run(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"),
                                                             testOutputDir() + QLatin1Char('/') + name});
}

// The colour writePng fills with, so a pin's pixels on the root are expected to match it.
const QRgb pinColour = QColor(Qt::darkMagenta).rgb();

// Parses "X,Y,W,H"; any other shape gives a null QRect, which is empty, and the cancel test keeps
// polling on exactly that.
QRect rectOf(const QString& text)
{
    const QStringList parts = text.split(QLatin1Char(','));
    return parts.size() == 4 ? QRect(parts[0].toInt(), parts[1].toInt(), parts[2].toInt(), parts[3].toInt()) : QRect();
}

// One client request with a relative and an absolute name pins two windows, the second point 24
// right and 24 lower. A mixed request reports the text file as skipped in a failure toast with
// details. A web address is refused with the no-files message, both on the client's stderr and as
// a notice line in the instance.
TEST_F(PinRequestHarnessX11, OpenWithPinsTheFilesAndReportsWhatItCouldNot)
{
    auto harness = instance(display());
    ASSERT_TRUE(harness->line(QStringLiteral("ready")));

    const ClientRun two = client({QStringLiteral("a.png"), path(QStringLiteral("b.png"))}, display());
    EXPECT_EQ(two.exitCode, 0) << two.stderrText.toStdString();
    // Printed for information only; no assertion bounds the hand-over time.
    std::printf("client_ms=%lld\n", two.ms);
    const std::optional<QString> first = harness->line(QStringLiteral("pinned"));
    const std::optional<QString> second = harness->line(QStringLiteral("pinned"));
    ASSERT_TRUE(first && second) << harness->transcript();
    // The "pinned" x and y are the points the road asked for, not window origins, so their
    // difference is the offset between two pins of one batch.
    EXPECT_EQ(field(*second, QStringLiteral("x")).toDouble() - field(*first, QStringLiteral("x")).toDouble(), 24);
    EXPECT_EQ(field(*second, QStringLiteral("y")).toDouble() - field(*first, QStringLiteral("y")).toDouble(), 24);
    ASSERT_TRUE(harness->line(QStringLiteral("finished")));
    // Two windows, each centred on its point: the second 24 right and 24 lower.
    QRect a, b;
    // Window placement can lag the "pinned" line, so this polls for up to ten seconds until the
    // centres differ by exactly (24, 24).
    runUntil([&] {
        a = placedRect(field(*first, QStringLiteral("content")));
        b = placedRect(field(*second, QStringLiteral("content")));
        return b.center() - a.center() == QPoint(24, 24);
    }, 10s);
    EXPECT_EQ(a.size(), QSize(40, 30));
    EXPECT_EQ(b.size(), QSize(50, 20));
    // Integer halves of the sizes: a's centre is a.x+20, a.y+15 and b's is b.x+25, b.y+10, so the
    // differences are checked without QRect::center's rounding.
    EXPECT_EQ(b.x() + b.width() / 2 - (a.x() + a.width() / 2), 24);
    EXPECT_EQ(b.y() + b.height() / 2 - (a.y() + a.height() / 2), 24);

    // Exit 0 even though one item is skipped: the client reports success once the instance took
    // the request, and the partial result shows in the instance's toast.
    const ClientRun mixed = client({QStringLiteral("a.png"), QStringLiteral("notes.txt")}, display());
    EXPECT_EQ(mixed.exitCode, 0);
    ASSERT_TRUE(harness->line(QStringLiteral("finished")));
    const QStringList lines = state(*harness);
    // The toast message and the details are compared as the harness prints them, detail lines
    // joined with " | ".
    EXPECT_TRUE(lines.contains(QStringLiteral("toast phase=failure message=已置顶1张，另有1项需查看")))
        << lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("details 已置顶 1 张图片 | 已跳过： | notes.txt")))
        << lines.join(QLatin1Char('\n')).toStdString();

    // Three pins: the two from the first request and a.png pinned again by the mixed one.
    EXPECT_EQ(state(*harness).filter(QStringLiteral("pin ")).size(), 3);
    saveRoot(QStringLiteral("pin-request-open-with.png"));

    // Only local files count, so a web address leaves no file to pin; the instance answers with a
    // refusal the client prints and exits 1 on.
    const ClientRun web = client({QStringLiteral("https://example.com/a.png")}, display());
    EXPECT_EQ(web.exitCode, 1);
    EXPECT_EQ(web.stderrText, PinServiceProvider::noFilesMessage());
    EXPECT_TRUE(harness->line(QStringLiteral("notice ") + PinServiceProvider::noFilesMessage()));
}

// Two Xvfb servers with one instance each: the socket path comes from DISPLAY, so they differ, and
// a client on the other display pins only in that display's instance.
TEST_F(PinRequestHarnessX11, TwoDisplaysDoNotCross)
{
    XvfbServer other;
    ASSERT_TRUE(other.start(XvfbOptions{}));
    auto here = instance(display());
    auto there = instance(other.display());
    const std::optional<QString> hereReady = here->line(QStringLiteral("ready"));
    const std::optional<QString> thereReady = there->line(QStringLiteral("ready"));
    ASSERT_TRUE(hereReady && thereReady) << here->transcript() << there->transcript();
    EXPECT_NE(field(*hereReady, QStringLiteral("socket")), field(*thereReady, QStringLiteral("socket")));

    EXPECT_EQ(client({QStringLiteral("a.png")}, other.display()).exitCode, 0);
    ASSERT_TRUE(there->line(QStringLiteral("pinned")));
    ASSERT_TRUE(there->line(QStringLiteral("finished")));
    // The instance of this display received nothing, so it lists no pins.
    EXPECT_TRUE(state(*here).filter(QStringLiteral("pin ")).isEmpty());
    EXPECT_EQ(state(*there).filter(QStringLiteral("pin ")).size(), 1);
}

// A socket file bound and never listened on sits at the instance's path; the instance must still
// start on that same path. A client that connects and sends nothing must be dropped by the server,
// and a real client served afterwards.
TEST_F(PinRequestHarnessX11, AStaleSocketIsReplacedAndASilentClientIsDropped)
{
    // A socket file its last run left behind, bound and never listened on.
    qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
    const QString socketPath = InstanceFolder::socketPath(display()).socketPath;
    ASSERT_TRUE(leaveStaleSocket(socketPath));

    auto harness = instance(display());
    const std::optional<QString> ready = harness->line(QStringLiteral("ready"));
    ASSERT_TRUE(ready) << harness->transcript();
    EXPECT_EQ(field(*ready, QStringLiteral("socket")), socketPath);

    // Connects and then sends nothing, leaving the server to end the connection on its own.
    QLocalSocket silent;
    silent.connectToServer(socketPath);
    ASSERT_TRUE(runUntil([&] { return silent.state() == QLocalSocket::ConnectedState; }));
    QElapsedTimer waited;
    waited.start();
    EXPECT_TRUE(runUntil([&] { return silent.state() == QLocalSocket::UnconnectedState; }, 5s));
    // At least 1.5 seconds: the drop comes after a wait on the silent client, not at once on
    // connect.
    EXPECT_GE(waited.elapsed(), 1500);

    // After dropping the silent client the server still takes a real request.
    EXPECT_EQ(client({QStringLiteral("a.png")}, display()).exitCode, 0);
    EXPECT_TRUE(harness->line(QStringLiteral("pinned")));

    SCOPED_TRACE("a second instance of the display does not take the socket");
    // Same display and same runtime folder, so same claim and socket path; the harness's main says
    // the error and exits 2 when the display is already held.
    auto second = instance(display());
    EXPECT_TRUE(second->line(QStringLiteral("error another instance runs")));
    EXPECT_EQ(second->exitCode(), 2);
    qunsetenv("XDG_RUNTIME_DIR");
}

// Without an instance, a web address alone leaves no local files, so main prints the no-files
// message and exits 1 without becoming an instance. With a.png the client becomes the instance
// itself and pins after launch.
TEST_F(PinRequestHarnessX11, WithoutAnInstanceTheClientStartsOneOrRefusesAWebAddress)
{
    const ClientRun web = client({QStringLiteral("https://example.com/a.png")}, display());
    EXPECT_EQ(web.exitCode, 1);
    EXPECT_EQ(web.stderrText, PinServiceProvider::noFilesMessage());

    // The client becomes the instance and pins its files after launch.
    TestProcess started;
    started.setProcessEnvironment(environment(display()));
    started.setWorkingDirectory(files.path());
    started.start(QStringLiteral(VORLITH_PIN_REQUEST_HARNESS), {QStringLiteral("--pin"), QStringLiteral("a.png")});
    QByteArray out;
    // Reads stdout in 10 ms slices, adding to what came before, until a "pinned" line appears or
    // ten seconds pass.
    EXPECT_TRUE(runUntil([&] {
        started.waitForReadyRead(10);
        out += started.readAllStandardOutput();
        return out.contains("pinned");
    }, 10s)) << out.toStdString();
    // The started client is now an instance reading commands from standard input, so "quit" ends
    // it, within HarnessProcess::quitTime.
    started.write("quit\n");
    EXPECT_TRUE(started.waitForFinished(int(HarnessProcess::quitTime.count()))) << "it did not end on quit";
}

// A 240x160 PNG on the clipboard, the pointer at (300, 200), and F2, the default pin chord the
// instance holds globally. Centred at the pointer the window is at 300-120, 200-80, that is (180,
// 120, 240, 160).
TEST_F(PinRequestHarnessX11, TheHotKeyPinsTheClipboardImageAtThePointer)
{
    writePng(QStringLiteral("wide.png"), {240, 160});
    auto harness = instance(display());
    ASSERT_TRUE(harness->line(QStringLiteral("ready")));
    XvfbServer& server = *X11Environment::server();
    ASSERT_TRUE(putOnClipboard(path(QStringLiteral("wide.png")), QStringLiteral("image/png")));
    ASSERT_EQ(server.run(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QStringLiteral("300"), QStringLiteral("200")}), 0);
    ASSERT_EQ(server.run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("F2")}), 0);
    const std::optional<QString> pinned = harness->line(QStringLiteral("pinned"));
    ASSERT_TRUE(pinned) << harness->transcript() << "\n" << state(*harness).join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(pinned->startsWith(QStringLiteral("pinned x=300 y=200 w=240 h=160 "))) << pinned->toStdString();
    ASSERT_TRUE(harness->line(QStringLiteral("finished")));
    EXPECT_TRUE(state(*harness).contains(QStringLiteral("toast phase=success message=已置顶1张图片")));
    // The image's window, centred at the pointer, shows it on the screen.
    // (The badge and the strip stand inside its top corners.)
    // Seen viewable at the screen's corner first on a loaded machine, then moved to its place.
    const QString content = field(*pinned, QStringLiteral("content"));
    EXPECT_TRUE(runUntil([&] { return placedRect(content) == QRect(180, 120, 240, 160); }, 10s))
        << "placed at " << placedRect(content).x() << "," << placedRect(content).y();
    // Inside the rect from x 180 to 420 and y 120 to 280: near the bottom left, the centre and
    // near the bottom right.
    EXPECT_TRUE(rootShows({{190, 270}, {300, 200}, {410, 270}}, pinColour));
    saveRoot(QStringLiteral("pin-request-hotkey.png"));
}

// A text/uri-list naming a.png, notes.txt and b.png, with the pointer at (600, 400). a is pinned
// at the pointer and b at (624, 424); the text file makes the report a failure toast with one item
// to check.
TEST_F(PinRequestHarnessX11, TheHotKeyPinsTheImagesOfACopiedFilesList)
{
    auto harness = instance(display());
    ASSERT_TRUE(harness->line(QStringLiteral("ready")));
    XvfbServer& server = *X11Environment::server();
    // What a file manager's copy offers: the files as URIs, a text file among them.
    QFile list(path(QStringLiteral("copied.txt")));
    ASSERT_TRUE(list.open(QIODevice::WriteOnly));
    for (const QString& name : {QStringLiteral("a.png"), QStringLiteral("notes.txt"), QStringLiteral("b.png")})
        list.write(QUrl::fromLocalFile(path(name)).toEncoded() + "\r\n");
    list.close();
    ASSERT_TRUE(putOnClipboard(list.fileName(), QStringLiteral("text/uri-list")));
    ASSERT_EQ(server.run(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QStringLiteral("600"), QStringLiteral("400")}), 0);
    ASSERT_EQ(server.run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("F2")}), 0);
    const std::optional<QString> first = harness->line(QStringLiteral("pinned"));
    const std::optional<QString> second = harness->line(QStringLiteral("pinned"));
    ASSERT_TRUE(first && second) << harness->transcript();
    EXPECT_TRUE(first->startsWith(QStringLiteral("pinned x=600 y=400 w=40 h=30 "))) << first->toStdString();
    EXPECT_TRUE(second->startsWith(QStringLiteral("pinned x=624 y=424 w=50 h=20 "))) << second->toStdString();
    ASSERT_TRUE(harness->line(QStringLiteral("finished")));
    const QStringList lines = state(*harness);
    EXPECT_TRUE(lines.contains(QStringLiteral("toast phase=failure message=已置顶2张，另有1项需查看")))
        << lines.join(QLatin1Char('\n')).toStdString();
    saveRoot(QStringLiteral("pin-request-copied-files.png"));
}

// The working toast's 取消, clicked as a user does while a clipboard owner sends its picture in
// slow pieces, ends the import quietly: no pin, no toast. The cancel must land while the picture
// is still coming: on a loaded machine it can all arrive, and be pinned, before the click does,
// or the owner can send nothing for the reader's second of patience (read as a picture that
// cannot be read) before it. The harness says whether the import still ran as the click landed;
// when it did not, the test says what the import had ended with, and makes its setup again.
TEST_F(PinRequestHarnessX11, CancellingAClipboardImportLeavesNothing)
{
    // Some 80 pieces a tenth of a second apart: eight seconds of reading.
    QImage picture(240, 160, QImage::Format_RGB32);
    // Colours that vary with x and y keep the PNG from compressing into a few bytes, so it splits
    // into many pieces.
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixel(x, y, qRgb(x, y, (x * y) & 0xff));
    X11ClipboardPeer::Options slow;
    slow.offers = {{QByteArray("image/png"), pngBytes(picture)}};
    // The PNG's size divided by 80, at least 32 bytes: a 64000-byte PNG gives 800-byte pieces, 80
    // of them, about eight seconds at 100 ms each.
    slow.pieceBytes = std::max(32, int(slow.offers.front().second.size() / 80));
    slow.pieceDelay = 100ms;
    XvfbServer& server = *X11Environment::server();
    QStringList missed;
    // Up to three attempts, each with a fresh clipboard owner and instance that go when the
    // iteration ends.
    for (int attempt = 0; attempt < 3; ++attempt) {
        X11ClipboardPeer owner(slow);
        ASSERT_TRUE(owner.start(display()));
        auto harness = instance(display());
        ASSERT_TRUE(harness->line(QStringLiteral("ready")));
        ASSERT_EQ(server.run(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QStringLiteral("500"), QStringLiteral("500")}), 0);
        ASSERT_EQ(server.run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("F2")}), 0);

        QRect button;
        // Polls "state" until the working toast's cancel button is visible; being listed also
        // makes the instance watch that button's release.
        ASSERT_TRUE(runUntil([&] {
            const QStringList buttons = state(*harness).filter(QStringLiteral("toast-button 取消 "));
            if (!buttons.isEmpty())
                button = rectOf(field(buttons.first(), QStringLiteral("rect")));
            return !button.isEmpty();
        })) << harness->transcript();
        if (attempt == 0)
            saveRoot(QStringLiteral("pin-request-cancel.png"));
        // Moves to the button's centre in server pixels and clicks once.
        ASSERT_EQ(server.run(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(button.center().x()),
                                                         QString::number(button.center().y()), QStringLiteral("click"),
                                                         QStringLiteral("1")}),
                  0);
        // The release line tells whether a request or import still ran as the click landed; it may
        // take up to 20 seconds.
        const std::optional<QString> released = harness->line(QStringLiteral("released "), 20s);
        // What the road does with the cancel has ended once no toast works any more.
        QStringList lines;
        // The assignment inside the poll keeps the last state, used both by the checks and by the
        // notes of a missed attempt.
        ASSERT_TRUE(runUntil([&] { return (lines = state(*harness)).filter(QStringLiteral("toast phase=working")).isEmpty(); }, 30s))
            << lines.join(QLatin1Char('\n')).toStdString();
        // Only a click that landed during the import counts: then no pin, no toast and no "pinned"
        // line anywhere in the transcript.
        if (released && released->endsWith(QStringLiteral("importing=1"))) {
            EXPECT_TRUE(lines.filter(QStringLiteral("pin ")).isEmpty()) << lines.join(QLatin1Char('\n')).toStdString();
            EXPECT_TRUE(lines.filter(QStringLiteral("toast")).isEmpty()) << lines.join(QLatin1Char('\n')).toStdString();
            EXPECT_FALSE(harness->transcript().find("pinned") != std::string::npos);
            return;
        }
        // Otherwise the attempt is noted, with the toasts the import ended with, and the setup
        // starts again.
        missed << QStringLiteral("attempt %1: %2, the import had ended with: %3")
                      .arg(attempt + 1)
                      .arg(released ? QStringLiteral("the click landed after the import") : QStringLiteral("the click missed the button"),
                           lines.filter(QStringLiteral("toast")).join(QStringLiteral(" / ")));
        std::cerr << "note: the cancel did not land on a running import: " << missed.back().toStdString()
                  << " (the picture was complete, or the owner sent nothing for a second, before it); once more\n";
    }
    // Reached only after three attempts in which the click never met a running import.
    FAIL() << "the cancel never landed while the picture was still coming:\n" << missed.join(QLatin1Char('\n')).toStdString();
}

// A 600x400 pin centred at (500, 380) lies where the open panel will stand; the panel must cover
// it and stand above it. While the panel is open a client is refused; Escape closes it leaving no
// toast, and the same request is then accepted.
TEST_F(PinRequestHarnessX11, TheOpenPanelHoldsRequestsBackAndItsCancelLeavesNoToast)
{
    auto harness = instance(display());
    ASSERT_TRUE(harness->line(QStringLiteral("ready")));
    XvfbServer& server = *X11Environment::server();
    // A pin where the panel will stand.
    const QString big = path(QStringLiteral("big.png"));
    writePng(QStringLiteral("big.png"), {600, 400});
    // The point is in logical pixels, as pin-file takes it.
    harness->send(QStringLiteral("pin-file %1 at=500,380").arg(big).toUtf8());
    const std::optional<QString> pinned = harness->line(QStringLiteral("pinned"));
    ASSERT_TRUE(pinned && harness->line(QStringLiteral("finished"))) << harness->transcript();
    const QString pin = field(*pinned, QStringLiteral("content"));
    ASSERT_TRUE(rootShows({{500, 380}}, pinColour));

    harness->send("open");
    const std::optional<QString> panel = harness->line(QStringLiteral("panel"));
    ASSERT_TRUE(panel) << harness->transcript();
    const QString window = field(*panel, QStringLiteral("window"));
    // Retries until the panel's window can be activated, that is, until it is mapped.
    ASSERT_TRUE(runUntil([&] {
        return server.run(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), QStringLiteral("--sync"), window}) == 0;
    }));
    // A short pause so the window manager settles focus and stacking before they are read.
    spin(300ms);
    // winId() prints the window in decimal; it is rewritten as 0x-prefixed hex for the server
    // helpers.
    const QString panelHex = QStringLiteral("0x%1").arg(window.toULongLong(), 0, 16);
    EXPECT_TRUE(serverRect(panelHex).intersects(serverRect(pin)));
    // The panel is expected first in the server's order, above the pin.
    EXPECT_EQ(serverOrder({panelHex, pin}), (QStringList{panelHex, pin}));
    saveRoot(QStringLiteral("pin-request-open-panel.png"));

    // While the panel is open, a request from another program is refused.
    const ClientRun refused = client({QStringLiteral("a.png")}, display());
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_EQ(refused.stderrText, PinServiceProvider::refusedMessage());

    // Escape cancels the panel; afterwards no toast works and the one pin remains.
    ASSERT_EQ(server.run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Escape")}), 0);
    spin(300ms);
    QStringList lines = state(*harness);
    EXPECT_TRUE(lines.filter(QStringLiteral("toast phase=working")).isEmpty()) << lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(lines.filter(QStringLiteral("pin ")).size(), 1);

    // With the panel gone the same client request is accepted and pinned.
    const ClientRun accepted = client({QStringLiteral("a.png")}, display());
    EXPECT_EQ(accepted.exitCode, 0) << accepted.stderrText.toStdString();
    EXPECT_TRUE(harness->line(QStringLiteral("pinned")));
}

TEST_F(PinRequestHarnessX11, TheMenuItemPinsTheClipboardAndEscapeStartsNothing)
{
    auto harness = instance(display());
    ASSERT_TRUE(harness->line(QStringLiteral("ready")));
    XvfbServer& server = *X11Environment::server();
    ASSERT_TRUE(putOnClipboard(path(QStringLiteral("a.png")), QStringLiteral("image/png")));
    server.run(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QStringLiteral("400"), QStringLiteral("300")});

    SCOPED_TRACE("Escape closes the menu; nothing starts");
    harness->send("menu");
    // "menu-open" comes 100 ms after the menu's aboutToShow, so the keys below reach a menu
    // already on screen.
    ASSERT_TRUE(harness->line(QStringLiteral("menu-open"))) << harness->transcript();
    server.run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Escape")});
    ASSERT_TRUE(harness->line(QStringLiteral("menu-closed")));
    spin(300ms);
    QStringList lines = state(*harness);
    EXPECT_TRUE(lines.filter(QStringLiteral("pin ")).isEmpty());
    EXPECT_TRUE(lines.filter(QStringLiteral("toast ")).isEmpty()) << lines.join(QLatin1Char('\n')).toStdString();

    SCOPED_TRACE("the item chosen: the clipboard image is pinned where the menu was opened");
    harness->send("menu");
    ASSERT_TRUE(harness->line(QStringLiteral("menu-open")));
    server.run(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"),
                                          testOutputDir() + QStringLiteral("/pin-request-menu.png")});
    // Down selects the menu's single item and Return triggers it.
    server.run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Down"), QStringLiteral("Return")});
    const std::optional<QString> pinned = harness->line(QStringLiteral("pinned"));
    ASSERT_TRUE(pinned) << harness->transcript();
    EXPECT_TRUE(pinned->startsWith(QStringLiteral("pinned x=400 y=300 w=40 h=30 "))) << pinned->toStdString();
}

// Six copies of a large image keep the first import running while a second request arrives. That
// request is refused with a notice while the first still holds its file access open; once the
// import finishes no access stays open and all six are pinned.
TEST_F(PinRequestHarnessX11, ARequestDuringAnImportIsRefusedAndLeavesNoAccessOpen)
{
    // Six large screenshots keep the first import running while the second request arrives.
    QImage large(3840, 2160, QImage::Format_ARGB32);
    large.fill(Qt::darkMagenta);
    // Rectangles whose positions and hues vary with i, so the image is not a plain fill and takes
    // time to decode.
    for (int i = 0; i < 400; ++i)
        QPainter(&large).fillRect(QRect((i * 97) % 3700, (i * 53) % 2100, 160, 40), QColor::fromHsv((i * 37) % 360, 120, 200));
    {
        QFile file(path(QStringLiteral("large0.png")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(pngBytes(large));
    }
    QStringList names{QStringLiteral("large0.png")};
    // The other five are byte copies of the first file, so it is encoded only once.
    for (int i = 1; i < 6; ++i) {
        names << QStringLiteral("large%1.png").arg(i);
        ASSERT_TRUE(QFile::copy(path(names[0]), path(names.back())));
    }
    auto harness = instance(display());
    ASSERT_TRUE(harness->line(QStringLiteral("ready")));

    const ClientRun started = client(names, display());
    EXPECT_EQ(started.exitCode, 0) << started.stderrText.toStdString();
    const ClientRun refused = client({QStringLiteral("a.png")}, display());
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_EQ(refused.stderrText, PinServiceProvider::refusedMessage());
    EXPECT_TRUE(harness->line(QStringLiteral("notice ") + PinServiceProvider::refusedMessage()));
    const QStringList during = state(*harness);
    // One open access: the running import's, while the refused request left none.
    EXPECT_TRUE(during.contains(QStringLiteral("access 1"))) << during.join(QLatin1Char('\n')).toStdString();

    // The "finished" line may already sit among the state answers; only otherwise does the test
    // wait, up to 60 seconds.
    if (!during.contains(QStringLiteral("finished"))) {
        ASSERT_TRUE(harness->line(QStringLiteral("finished"), 60s)) << harness->transcript();
    }
    const QStringList after = state(*harness);
    // The finished import released its access, and all six images are pinned with one success
    // toast.
    EXPECT_TRUE(after.contains(QStringLiteral("access 0"))) << after.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(after.filter(QStringLiteral("pin ")).size(), 6);
    EXPECT_TRUE(after.contains(QStringLiteral("toast phase=success message=已置顶6张图片")));
}

// A foreign window is activated and given a WM_CLASS with xdotool; the focus reader must report
// that window, its process id and its class name.
TEST(ApplicationFocusX11, TheFrontApplicationIsTheActiveWindowsOwnerAndClass)
{
    ForeignWindow window(QRect(100, 100, 200, 150), 0xff30a050);
    ASSERT_TRUE(window.ready());
    XvfbServer& server = *X11Environment::server();
    ASSERT_EQ(server.run(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), QStringLiteral("--sync"),
                                                     QString::number(window.id())}),
              0);
    // The helper window names no class; give it one as a toolkit would.
    ASSERT_EQ(server.run(QStringLiteral("xdotool"), {QStringLiteral("set_window"), QStringLiteral("--classname"),
                                                     QStringLiteral("colours"), QStringLiteral("--class"),
                                                     QStringLiteral("ColourWindow"), QString::number(window.id())}),
              0);
    const QString expectedClass = QStringLiteral("ColourWindow");

    X11ApplicationFocus focus;
    std::optional<FrontApplication> front;
    ASSERT_TRUE(runUntil([&] {
        front = focus.frontApplication();
        return front && front->window == window.id();
    })) << (front ? front->window : 0);
    EXPECT_EQ(front->pid, window.pid());
    EXPECT_EQ(front->windowClass, expectedClass);

    // classOf reads a WM_CLASS value, instance name then class name separated by NULs, and returns
    // the class; the final NUL is optional, and a value without a class part gives nothing.
    EXPECT_EQ(X11ApplicationFocus::classOf(QByteArray("gimp\0Gimp\0", 10)), QStringLiteral("Gimp"));
    EXPECT_EQ(X11ApplicationFocus::classOf(QByteArray("gimp\0Gimp", 9)), QStringLiteral("Gimp"));
    EXPECT_FALSE(X11ApplicationFocus::classOf(QByteArray("gimp")));
    EXPECT_FALSE(X11ApplicationFocus::classOf(QByteArray("gimp\0", 5)));
}

} // namespace
