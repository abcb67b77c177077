/*
 * Helpers the test mains call around the GoogleTest run: a font check before it, the run itself,
 * and a bounded wait after it for jobs still on the process pools.
 */
#include "support/TestApplication.h"

#include "core/ProcessPools.h"

#include <QFontDatabase>
#include <QStringList>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

namespace vorlith::test {

bool checkTestFonts()
{
    const QStringList families = QFontDatabase::families();
    bool ok = true;
    // Every missing family is reported, not just the first, before false is returned.
    for (const char* family : {"WenQuanYi Micro Hei", "Inter"}) {
        if (!families.contains(QString::fromLatin1(family))) {
            std::fprintf(stderr, "test setup: font family \"%s\" is missing (scripts/install-deps)\n", family);
            ok = false;
        }
    }
    return ok;
}

bool isListingOnly(int argc, char** argv)
{
    // Starts at 1, past the program's own path.
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--gtest_list_tests") == 0)
            return true;
    return false;
}

int runAllTests(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

bool jobsLeftByTheTestsEnded()
{
    // A minute allows for jobs a test left running; `main` exits at once on false.
    if (ProcessPools::waitForAll(std::chrono::minutes(1)))
        return true;
    std::fputs("test teardown: a job left on the process's pools still runs a minute after the tests\n", stderr);
    return false;
}

} // namespace vorlith::test
