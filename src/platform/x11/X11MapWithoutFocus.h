#pragma once

#include <QAbstractNativeEventFilter>
#include <QHash>
#include <QPointer>

#include <cstdint>
#include <functional>

class QWidget;

namespace vorlith {

// Maps our managed windows that come up without activation so that no window manager gives
// them the keyboard. A manager decides at the map whether a new window takes the keyboard:
// KWin, mutter, openbox, xfwm4 and i3 leave it where it was for a window whose user time is 0,
// while icewm gives it to every new window that takes input. So such a window says it takes no
// input (WM_HINTS) until the server reports it mapped, and takes input again from then on: a
// click still gives it the keyboard.
class X11MapWithoutFocus final : public QAbstractNativeEventFilter {
public:
    // `flagsChanged` writes again what Qt writes over when a window's flags change.
    explicit X11MapWithoutFocus(std::function<void(QWidget*)> flagsChanged) : m_flagsChanged(std::move(flagsChanged)) {}

    // Shows `window`, a top-level, this way when it is hidden, managed and shown without
    // activation; else shows it as Qt does.
    void show(QWidget* window);

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    static bool mapsWithoutFocus(const QWidget* window);
    void takeInput(QWidget* window);

    std::function<void(QWidget*)> m_flagsChanged;
    QHash<uint32_t, QPointer<QWidget>> m_mapping; // native window -> the window shown
};

} // namespace vorlith
