#pragma once

#include "platform/DesktopNotifications.h"

#include <QTimer>

#include <utility>
#include <vector>

namespace vorlith::test {

// A notification service that answers on the next turn as `running` says, or when the test
// calls the answer it `holds`; every notice recorded (summary, body).
class FakeDesktopNotifications final : public DesktopNotifications {
public:
    void notify(const QString& summary, const QString& body, std::function<void(bool shown)> done) override
    {
        notices.emplace_back(summary, body);
        if (holds) {
            held.push_back(std::move(done));
            return;
        }
        QTimer::singleShot(0, [done = std::move(done), shown = running] { done(shown); });
    }

    bool running = true;
    bool holds = false;
    std::vector<std::function<void(bool shown)>> held;
    std::vector<std::pair<QString, QString>> notices;
};

} // namespace vorlith::test
