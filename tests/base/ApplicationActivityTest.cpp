// "The application is active" read from our windows: a window of ours with the keyboard makes
// it active, and that window hiding (no focus-out needed) makes it inactive again, told once.
#include "app/base/ApplicationActivity.h"
#include "support/TestSupport.h"

#include <QWidget>

#include <gtest/gtest.h>

using namespace vorlith;
using namespace vorlith::test;

TEST(ApplicationActivity, AFocusedWindowOfOursThatHidesEndsTheActivity)
{
    ApplicationActivity activity;
    std::vector<bool> told;
    QObject::connect(&activity, &ApplicationActivity::changed, [&](bool active) { told.push_back(active); });
    for (const bool byClose : {false, true}) {
        SCOPED_TRACE(byClose ? "closed" : "hidden");
        told.clear();
        QWidget window;
        window.resize(200, 120);
        window.show();
        window.activateWindow();
        ASSERT_TRUE(runUntil([&] { return ApplicationActivity::isActive(); }));
        ASSERT_TRUE(runUntil([&] { return told == std::vector<bool>{true}; }));
        if (byClose)
            window.close();
        else
            window.hide();
        EXPECT_FALSE(ApplicationActivity::isActive());
        EXPECT_TRUE(runUntil([&] { return told == std::vector<bool>{true, false}; }));
    }
}
