#pragma once

#include <QString>
#include <QtGlobal>

#include <functional>

namespace vorlith {

// The desktop's notification service: a notice the desktop shows beside the user's work,
// which never takes the keyboard. Not every desktop runs one (a bare window manager does not):
// the caller then shows a notice of its own. Main thread only.
class DesktopNotifications {
public:
    virtual ~DesktopNotifications() = default;

    // Asks the service to show a notice; `done` is called once, on a later turn of the loop:
    // true when a service took the notice, false when none answered or it refused. Returns
    // the notice's number, by which `close` takes it back.
    virtual quint64 notify(const QString& summary, const QString& body, std::function<void(bool shown)> done) = 0;
    // Takes back that notice, if the service shows it: what it says is no longer true. One the
    // user already dismissed, or one not shown, is ignored; others stay.
    virtual void close(quint64 notice) = 0;
};

} // namespace vorlith
