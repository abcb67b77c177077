#pragma once

#include <QString>

#include <functional>

namespace vorlith {

// The desktop's notification service: a notice the desktop shows beside the user's work,
// which never takes the keyboard. Not every desktop runs one (a bare window manager does not):
// the caller then shows a notice of its own. Main thread only.
class DesktopNotifications {
public:
    virtual ~DesktopNotifications() = default;

    // Asks the service to show a notice; `done` is called once, on a later turn of the loop:
    // true when a service took the notice, false when none answered or it refused.
    virtual void notify(const QString& summary, const QString& body, std::function<void(bool shown)> done) = 0;
    // Takes back every notice the service has shown for us so far: what it says is no longer
    // true. One the user already dismissed is ignored.
    virtual void closeShown() = 0;
};

} // namespace vorlith
