#pragma once

#include "platform/DesktopNotifications.h"

#include <QTimer>

#include <utility>
#include <vector>

namespace vorlith::test {

// A notification service that answers on the next turn as `running` says, or when the test
// calls the answer it `holds`; every notice recorded (summary, body). `open` counts the notices
// it shows that were not closed since.
class FakeDesktopNotifications final : public DesktopNotifications {
public:
    void notify(const QString& summary, const QString& body, std::function<void(bool shown)> done) override
    {
        notices.emplace_back(summary, body);
        auto answer = [this, done = std::move(done)](bool shown) {
            open += shown ? 1 : 0;
            done(shown);
        };
        if (holds) {
            held.push_back(std::move(answer));
            return;
        }
        QTimer::singleShot(0, [answer = std::move(answer), shown = running] { answer(shown); });
    }
    void closeShown() override { open = 0; }

    bool running = true;
    bool holds = false;
    int open = 0;
    std::vector<std::function<void(bool shown)>> held;
    std::vector<std::pair<QString, QString>> notices;
};

} // namespace vorlith::test
