#pragma once

#include <QPointer>
#include <QString>

#include <cstddef>
#include <functional>
#include <map>
#include <memory>

class QWidget;

namespace vorlith {

class AlertDialog;
class DesktopNotifications;
class FloatingWindows;

// A notice that asks nothing of the user and holds nothing while it is up: no nested loop, no
// keyboard taken, nothing suspended. The desktop's notification service shows it where one
// runs; else the program's own notice window: the alert's look, a window nobody asked for. It
// comes up in front of the pins without the keyboard, so the program the user types into keeps
// it; a click gives it the keyboard like any window, and Return and Escape then answer it, as
// its one button (or the window manager's close) does.
class NoticePresenter {
public:
    // Without a notification service, always the own window; shown through `windows` (the
    // window kit), or as Qt shows it without one.
    NoticePresenter(std::shared_ptr<DesktopNotifications> notifications, std::shared_ptr<FloatingWindows> windows);
    ~NoticePresenter();
    NoticePresenter(const NoticePresenter&) = delete;
    NoticePresenter& operator=(const NoticePresenter&) = delete;

    // A notice shown, by which it is withdrawn.
    using Notice = quint64;

    // `stillTrue` is asked again when the service answers (a later turn): a notice that is no
    // longer true is dropped, or closed when the service shows it already.
    Notice show(const QString& message, const QString& detail, std::function<bool()> stillTrue = {});
    // What that notice said is no longer true: its window goes, or the service's notice is
    // closed. Other notices stay.
    void withdraw(Notice notice);

    // The own notice window while it is up; none otherwise.
    QWidget* window() const;
    // The notices the service is asked for and has not answered, or shows and were not withdrawn.
    std::size_t serviceNoticeCount() const { return m_serviceNotices.size(); }

private:
    // A notice given to the service: its number there, until the notice ends (the service
    // refused it, or it was withdrawn, or found untrue, once the service had answered).
    struct ServiceNotice {
        quint64 number = 0;
        bool answered = false;
        bool withdrawn = false; // before the service answered: the answer closes it
    };

    void answered(Notice notice, bool shown, bool stillTrue, const QString& message, const QString& detail);
    void showWindow(Notice notice, const QString& message, const QString& detail);

    std::shared_ptr<DesktopNotifications> m_notifications;
    std::shared_ptr<FloatingWindows> m_windows;
    QPointer<AlertDialog> m_window;
    Notice m_windowNotice = 0; // the notice the own window shows
    Notice m_lastNotice = 0;
    std::map<Notice, ServiceNotice> m_serviceNotices;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace vorlith
