// A window shown without the keyboard takes input again even when the map it was waiting for
// never came.
#include "platform/x11/X11MapWithoutFocus.h"

#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

using namespace vorlith;

// Hidden again before anything mapped it (a pin closed as it came, a notice dismissed), the
// window waits for no MapNotify: shown again for the keyboard, it takes input at once. Qt
// refuses to activate a window that says it takes none.
TEST(X11MapWithoutFocus, AWindowHiddenBeforeItsMapTakesInputWhenShownAgain)
{
    X11MapWithoutFocus maps([](QWidget*) {});
    QWidget window;
    window.setGeometry(40, 40, 200, 100);
    window.setAttribute(Qt::WA_ShowWithoutActivating, true);
    maps.show(&window);
    ASSERT_TRUE(window.windowHandle()->flags().testFlag(Qt::WindowDoesNotAcceptFocus)) << "mapped taking input";
    // In the same turn: no event, its MapNotify included, has been read.
    window.hide();

    window.setAttribute(Qt::WA_ShowWithoutActivating, false);
    maps.show(&window);
    EXPECT_FALSE(window.windowHandle()->flags().testFlag(Qt::WindowDoesNotAcceptFocus));
    EXPECT_FALSE(window.windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus)) << "the widget's own flags changed";
}
