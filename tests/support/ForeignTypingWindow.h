#pragma once

#include <QRect>
#include <QString>

#include <cstdint>
#include <memory>

namespace vorlith {
class XcbConnection;
}

namespace vorlith::test {

// Another program's window where the user types (a terminal, say): a plain X client on a
// connection of its own, so no modality or focus rule of a Qt program in this process reaches
// it. The window manager gives it the keyboard when it is clicked; it records every key
// pressed while it has the keyboard, as the text the keys type.
class ForeignTypingWindow {
public:
    // Maps a window at `frame` (the root's pixels) named `name`.
    ForeignTypingWindow(const QRect& frame, const char* name);
    ~ForeignTypingWindow();
    ForeignTypingWindow(const ForeignTypingWindow&) = delete;
    ForeignTypingWindow& operator=(const ForeignTypingWindow&) = delete;

    uint32_t id() const { return m_window; }
    // Its middle, in the root's pixels, as the window manager placed it.
    QPoint centre() const;
    // The server's input focus is on it.
    bool hasKeyboard() const;
    // What the keys pressed in it so far type (Return as "\n"), after reading what the server
    // has sent.
    QString typed();

private:
    std::unique_ptr<XcbConnection> m_xcb;
    uint32_t m_window = 0;
    QString m_typed;
};

} // namespace vorlith::test
