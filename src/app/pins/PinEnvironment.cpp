#include "app/pins/PinEnvironment.h"

#include "platform/ApplicationFocus.h"
#include "platform/FloatingWindows.h"
#include "platform/ScreenPixels.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

namespace vorlith {

namespace {

DisplayScreen displayOf(const QScreen* screen)
{
    return {std::nullopt, toRect(QRectF(screen->geometry())), toRect(QRectF(screen->availableGeometry()))};
}

// Where the user works: the screen of our window that has the keyboard as the window system has
// it (a capture's overlay has it without the window manager knowing; a window of ours that has
// just hidden is still Qt's focus window for a while), else that of the window in front, else
// the pointer's, else the primary.
const QScreen* screenInUse(FloatingWindows* windows, ApplicationFocus* focus)
{
    if (const QWidget* window = windows ? windows->keyboardWindow() : nullptr; window && window->screen())
        return window->screen();
    if (focus)
        if (const std::optional<Rect> front = focus->frontWindowFrame())
            if (const QScreen* screen = screenPixels::screenHolding(toQRectF(*front).center().toPoint()))
                return screen;
    if (const QScreen* screen = QGuiApplication::screenAt(QCursor::pos()))
        return screen;
    return QGuiApplication::primaryScreen();
}

} // namespace

PinEnvironment PinEnvironment::system(std::shared_ptr<FloatingWindows> windows, std::shared_ptr<ApplicationFocus> focus)
{
    PinEnvironment environment;
    environment.windows = std::move(windows);
    environment.screens = [] {
        std::vector<DisplayScreen> screens;
        QScreen* primary = QGuiApplication::primaryScreen();
        if (primary)
            screens.push_back(displayOf(primary));
        for (QScreen* screen : QGuiApplication::screens())
            if (screen != primary)
                screens.push_back(displayOf(screen));
        return screens;
    };
    environment.mainScreen = [windows = environment.windows, focus = std::move(focus)]() -> std::optional<DisplayScreen> {
        if (const QScreen* screen = screenInUse(windows.get(), focus.get()))
            return displayOf(screen);
        return std::nullopt;
    };
    environment.pointer = [] {
        const QPoint p = QCursor::pos();
        return Point{double(p.x()), double(p.y())};
    };
    return environment;
}

} // namespace vorlith
