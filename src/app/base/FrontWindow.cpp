#include "app/base/FrontWindow.h"

#include <QWidget>

namespace vorlith {

void showInFront(QWidget& window)
{
    if (window.isMinimized())
        window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
    window.setAttribute(Qt::WA_ShowWithoutActivating, false);
    window.show();
    window.raise();
    window.activateWindow();
}

void showWithoutKeyboard(QWidget& window)
{
    if (window.isMinimized())
        window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
    window.setAttribute(Qt::WA_ShowWithoutActivating, true);
    window.show();
    window.raise();
}

} // namespace vorlith
