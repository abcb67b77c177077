#include "app/base/AlertInputGuard.h"
#include "support/FakeServerClock.h"

#include <QKeyEvent>
#include <QMouseEvent>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

using namespace vorlith;
using namespace vorlith::test;

namespace {

constexpr uint32_t guard = uint32_t(AlertInputGuard::guardTime.count());

std::unique_ptr<QKeyEvent> keyAt(uint32_t time)
{
    auto key = std::make_unique<QKeyEvent>(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    key->setTimestamp(time);
    return key;
}

std::unique_ptr<QMouseEvent> clickAt(uint32_t time)
{
    auto click = std::make_unique<QMouseEvent>(QEvent::MouseButtonPress, QPointF(10, 10), QPointF(10, 10), Qt::LeftButton,
                                               Qt::LeftButton, Qt::NoModifier);
    click->setTimestamp(time);
    return click;
}

} // namespace

// A program slowed down reads the alert's showing, the keyboard coming to it and the user's keys
// one right after the other, a second or more after the server stamped them: each key is judged
// by its own stamp against the server's time of the showing and of the keyboard's change, never
// by when the program read it. A key pressed as the alert came up, or on its way before, stays
// kept; one pressed a guard's time later answers at once. The clock wraps every 49 days.
TEST(AlertInputGuard, KeysAndClicksAreJudgedByTheirOwnServerTime)
{
    struct Case {
        const char* name;
        uint32_t shown;                     // the server's time as the alert shows
        std::optional<uint32_t> keyboardCame; // as the clock says it
        uint32_t heard;                     // the server's time as the program hears of it
        uint32_t key;                       // the key's and the click's stamps
        bool keyKept;
        bool clickKept;
    };
    const uint32_t wrapping = 0xffffffffu - 200;
    const Case cases[] = {
        {"on its way before the alert showed", 50'000, 50'100, 53'000, 49'990, true, true},
        {"pressed as it came up", 50'000, 50'100, 53'000, 50'300, true, true},
        {"pressed a guard's time after it showed and took the keyboard", 50'000, 50'100, 53'000, 50'000 + guard + 150, false, false},
        {"pressed just after the keyboard came late to it", 50'000, 52'000, 53'000, 52'100, true, false},
        {"pressed a guard's time after the keyboard came", 50'000, 52'000, 53'000, 52'000 + guard, false, false},
        {"came before it showed: the showing counts", 50'000, 49'000, 53'000, 50'000 + guard, false, false},
        {"no word of it: the time it is heard of", 50'000, std::nullopt, 53'000, 53'500, true, false},
        {"within the guard as the clock wraps", wrapping, wrapping, wrapping, wrapping + 500, true, true},
        {"after the guard as the clock wraps", wrapping, wrapping, wrapping, wrapping + guard + 1, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto clock = std::make_shared<FakeServerClock>();
        AlertInputGuard alert(clock);
        clock->time = c.shown;
        alert.shown();
        clock->keyboardCame = c.keyboardCame;
        clock->time = c.heard;
        alert.activated(1);
        EXPECT_EQ(alert.keepsKey(keyAt(c.key).get()), c.keyKept);
        EXPECT_EQ(alert.keepsClick(clickAt(c.key).get()), c.clickKept);
    }
}

// An act the window system did not stamp (the window manager's close, a synthesized event), or a
// window system with no clock, is judged by the program's own clock from when it showed the alert.
TEST(AlertInputGuard, WithoutStampsTheProgramsClockJudges)
{
    for (const bool serverClock : {true, false}) {
        SCOPED_TRACE(serverClock ? "a server clock" : "none");
        auto clock = std::make_shared<FakeServerClock>();
        if (serverClock)
            clock->time = 70'000;
        AlertInputGuard alert(clock);
        alert.shown();
        EXPECT_TRUE(alert.keepsKey(keyAt(0).get()));
        EXPECT_TRUE(alert.keepsClick(nullptr));
        // Asked of now: the server's clock when it has one.
        if (serverClock) {
            clock->time = 70'000 + guard;
            EXPECT_FALSE(alert.keepsClick(nullptr));
            EXPECT_FALSE(alert.keepsKey(nullptr));
        }
    }
    AlertInputGuard never(nullptr);
    EXPECT_FALSE(never.keepsKey(keyAt(5).get())) << "nothing shown, nothing kept";
}
