#pragma once

#include "platform/DesktopNotifications.h"

#include <QTimer>

#include <set>
#include <utility>
#include <vector>

namespace vorlith::test {

// A notification service that answers on the next turn as `running` says, or when the test
// calls the answer it `holds`; every notice recorded (summary, body), numbered from 1 in that
// order. `shown` holds the numbers of those it shows that were not closed since; `open` counts
// them.
class FakeDesktopNotifications final : public DesktopNotifications {
public:
    quint64 notify(const QString& summary, const QString& body, std::function<void(bool shown)> done) override
    {
        notices.emplace_back(summary, body);
        const quint64 notice = notices.size();
        auto answer = [this, notice, done = std::move(done)](bool wasShown) {
            if (wasShown) {
                shown.insert(notice);
                open = int(shown.size());
            }
            done(wasShown);
        };
        if (holds)
            held.push_back(std::move(answer));
        else
            QTimer::singleShot(0, [answer = std::move(answer), wasShown = running] { answer(wasShown); });
        return notice;
    }
    void close(quint64 notice) override
    {
        shown.erase(notice);
        open = int(shown.size());
    }

    bool running = true;
    bool holds = false;
    int open = 0;
    std::set<quint64> shown;
    std::vector<std::function<void(bool shown)>> held;
    std::vector<std::pair<QString, QString>> notices;
};

} // namespace vorlith::test
