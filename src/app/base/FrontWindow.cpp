#include "app/base/FrontWindow.h"

#include "platform/FloatingWindows.h"

#include <QWidget>

namespace vorlith {

namespace {

// Back from the task bar, shown and raised; given the keyboard only when `activating`.
void showRaised(QWidget& window, bool activating)
{
    if (window.isMinimized())
        window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
    window.setAttribute(Qt::WA_ShowWithoutActivating, !activating);
    window.show();
    window.raise();
    if (activating)
        window.activateWindow();
}

} // namespace

void showInFront(QWidget& window, FloatingWindows* windows)
{
    if (windows)
        windows->showAsked(&window);
    else
        showRaised(window, true);
}

void showWithoutKeyboard(QWidget& window, FloatingWindows* windows)
{
    if (windows)
        windows->showUnasked(&window);
    else
        showRaised(window, false);
}

} // namespace vorlith
