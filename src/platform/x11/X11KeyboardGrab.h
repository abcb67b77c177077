#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <vector>

namespace vorlith {

// The keyboard held for our windows: every key goes to the latest visible holder, whichever
// program the user was typing in. The grab is made on Qt's own connection (key events must
// reach Qt), with every key reported to the grabbing window; Qt hands them to its focus window
// as usual, so a dialog of ours that holds the focus still gets its keys.
//
// A grab that fails (another client holds the keyboard, the window is not mapped yet) is tried
// again every `retryInterval` until it is made or nobody asks for it. Qt's popups, and a dialog's
// own window service, grab and ungrab the keyboard for themselves: while anyone holds, every
// top-level of ours that is hidden, and every holder shown or hidden, makes the grab settle again
// (an application-wide event filter).
class X11KeyboardGrab final : public QObject {
public:
    explicit X11KeyboardGrab(QObject* parent = nullptr);
    ~X11KeyboardGrab() override;

    // The window joins the holders as the latest; the grab follows it when it is visible.
    void hold(QWidget* window);
    // The window holds no longer; the grab goes to the latest visible holder left, or is let go.
    void release(QWidget* window);
    // The window the grab is in place for; null while it is retried or nobody holds.
    QWidget* grabWindow() const { return m_grabbed; }
    // The latest visible holder, its grab in place or still retried.
    QWidget* holder() const;

    // How often a grab that another client holds is tried again.
    static constexpr std::chrono::milliseconds retryInterval{30};

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Grabs for the latest visible holder, or lets go when there is none.
    void settle();
    bool grabFor(QWidget* window);
    void ungrab();
    bool isHolder(const QWidget* window) const;
    // Where a key Qt hands to `receiver` belongs instead: the grab's window when `receiver` stands
    // in another ordinary window of ours; null when it is `receiver`'s own.
    QWidget* strayKeyTarget(const QWidget* receiver) const;

    // Latest last; the grab follows the latest visible one.
    std::vector<QPointer<QWidget>> m_holders;
    QPointer<QWidget> m_grabbed;
    QTimer m_retry;
};

} // namespace vorlith
