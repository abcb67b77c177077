// The main of every test program that needs no X server: one QApplication on the
// offscreen platform.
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
    if (!vorlith::test::jobsLeftByTheTestsEnded())
        std::_Exit(EXIT_FAILURE);
    return result;
}
