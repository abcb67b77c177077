// The main of every test program labelled x11: it starts a private Xvfb configured by
// VORLITH_XVFB (see XvfbOptions), then one QApplication on the xcb platform connected to it.
// A test declared for other servers (X11_TEST_WHERE) starts none: run alone, as ctest runs
// each, it is reported skipped at once; in a wider run it is left out.
#include "support/ChildProcessGuard.h"
#include "support/ServerCondition.h"
#include "support/TestApplication.h"
#include "support/X11Environment.h"
#include "support/XvfbServer.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

// Stands in for the tests the filter names when none fits this server: GoogleTest reports it
// skipped with the reason (as ctest reads it), and nothing else runs.
class NotOnThisServer : public ::testing::Test {
public:
    explicit NotOnThisServer(std::string reason) : m_reason(std::move(reason)) {}
    void TestBody() override { GTEST_SKIP() << m_reason; }

private:
    std::string m_reason;
};

int reportSkipped(const std::string& reason)
{
    ::testing::RegisterTest("NotOnThisServer", "Skipped", nullptr, nullptr, __FILE__, __LINE__,
                            [reason]() -> ::testing::Test* { return new NotOnThisServer(reason); });
    GTEST_FLAG_SET(filter, "NotOnThisServer.Skipped");
    return RUN_ALL_TESTS();
}

} // namespace

int main(int argc, char** argv)
{
    using namespace vorlith::test;
    if (isListingOnly(argc, argv)) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        QApplication app(argc, argv);
        return runAllTests(argc, argv);
    }

    const XvfbOptions options = XvfbOptions::parse(qEnvironmentVariable("VORLITH_XVFB", "monitors=1").toStdString());
    ::testing::InitGoogleTest(&argc, argv);
    const ServerFit fit = fitServer(options, GTEST_FLAG_GET(filter));
    if (fit.skipAll)
        return reportSkipped(fit.reason);
    GTEST_FLAG_SET(filter, fit.filter);
    for (const std::string& test : fit.notHere)
        std::printf("not run on this server: %s\n", test.c_str());

    guardChildProcesses();
    auto server = std::make_unique<XvfbServer>();
    if (!server->start(options)) {
        std::fprintf(stderr, "test setup: could not start Xvfb with the requested options\n");
        return EXIT_FAILURE;
    }
    qputenv("DISPLAY", server->display().toLocal8Bit());
    qputenv("QT_QPA_PLATFORM", "xcb");
    qunsetenv("QT_SCALE_FACTOR");
    qunsetenv("WAYLAND_DISPLAY");
    qunsetenv("XDG_SESSION_TYPE");
    // No session bus, and none started: an address that refuses at once. Without one, the
    // bus library forks to launch a bus, and the child of a threaded program under the
    // sanitizers can hang before it execs, holding the files it inherited (the instance lock).
    // A developer's own bus is kept out too, so no test docks in the desktop's real tray.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/vorlith-test-session-bus");
    int result = EXIT_FAILURE;
    {
        QApplication app(argc, argv);
        X11Environment::setServer(server.get());
        if (checkTestFonts())
            result = runAllTests(argc, argv);
        // Jobs a test left to the process's pools end before the server and the statics.
        if (!vorlith::test::jobsLeftByTheTestsEnded()) {
            server->stop();
            std::_Exit(EXIT_FAILURE);
        }
        X11Environment::setServer(nullptr);
    }
    server->stop();
    return result;
}
