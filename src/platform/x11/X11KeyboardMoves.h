#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>

#include <functional>

namespace vorlith {

// Tells when the server's input focus has moved into or out of a window of ours: the FocusIn
// and FocusOut events the server sends Qt's connection, whatever Qt makes of them. Qt's record
// of the active window follows those events late (a focus that leaves is believed gone only
// 400 ms on, and a loaded machine adds its own lag), so whoever hears this reads where the
// focus is from the server itself (X11KeyboardFocus). `read` is told at once, as Qt meets each
// event: a key that closes a window, coming in the same batch as the focus it was typed with,
// finds the reading made. `follow` is told once per turn of the event loop, however many events
// came, after Qt has handled them: what follows from where the keyboard is (restacking) is done
// there. A keyboard grab's start and end (a menu, a hot key held) move no focus and tell nothing.
class X11KeyboardMoves final : public QObject, public QAbstractNativeEventFilter {
public:
    X11KeyboardMoves(std::function<void()> read, std::function<void()> follow, QObject* parent = nullptr)
        : QObject(parent), m_read(std::move(read)), m_follow(std::move(follow))
    {
    }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    std::function<void()> m_read;
    std::function<void()> m_follow;
    bool m_queued = false;
};

} // namespace vorlith
