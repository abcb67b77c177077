#pragma once

#include <QObject>

class QWindow;

namespace vorlith {

// Whether this application is the active one: one of its windows is visible and has the
// keyboard. It is read from our windows each time it is asked, never kept from an event:
// Qt's application state stays "active" when the window with the focus hides (on X11 no
// focus-out comes for a window that is gone), and would keep a capture chord that is not a
// function key unregistered for the rest of the process.
//
// `changed` is sent when the answer differs from the one last sent: looked at again when the
// focus window changes and, on the next turn of the loop, when a window of ours hides or
// closes.
class ApplicationActivity final : public QObject {
    Q_OBJECT
public:
    explicit ApplicationActivity(QObject* parent = nullptr);
    ~ApplicationActivity() override;

    [[nodiscard]] static bool isActive();
    // The window of ours with the keyboard when it is still shown; none otherwise. Qt's focus
    // window alone may be one of ours that has just hidden (About closed, a menu gone).
    [[nodiscard]] static QWindow* activeWindow();

signals:
    void changed(bool active);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void lookAgain();
    void lookAgainLater();

    bool m_active = false;
    bool m_lookQueued = false;
};

} // namespace vorlith
