#include "app/base/FrontWindow.h"

#include <QWidget>

namespace vorlith {

void showInFront(QWidget& window)
{
    if (window.isMinimized())
        window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
    window.show();
    window.raise();
    window.activateWindow();
}

} // namespace vorlith
