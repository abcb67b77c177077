// The main of every test program that needs no X server: one QApplication on the
// offscreen platform.
#include "core/ProcessPools.h"
#include "support/ChildProcessGuard.h"
#include "support/TestApplication.h"

#include <QApplication>

#include <cstdlib>

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qunsetenv("QT_SCALE_FACTOR");
    if (!vorlith::test::isListingOnly(argc, argv))
        vorlith::test::guardChildProcesses();
    QApplication app(argc, argv);
    if (!vorlith::test::isListingOnly(argc, argv) && !vorlith::test::checkTestFonts())
        return EXIT_FAILURE;
    const int result = vorlith::test::runAllTests(argc, argv);
    // Jobs a test left to the process's pools end before the statics they may touch.
    vorlith::ProcessPools::waitForAll();
    return result;
}
