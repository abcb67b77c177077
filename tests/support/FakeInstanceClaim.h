#pragma once

#include "platform/InstanceClaim.h"

#include <deque>

namespace vorlith::test {

// A display's instance claim played by script: the answers of claim() and waitForHolder() in
// turn (once the script is out: held elsewhere, and the last holder again, or one that stays
// silent), and what was published.
class FakeInstanceClaim final : public InstanceClaim {
public:
    Outcome claim() override
    {
        ++claims;
        if (outcomes.empty())
            return Outcome::heldElsewhere;
        const Outcome next = outcomes.front();
        outcomes.pop_front();
        return next;
    }
    void publish(const QByteArray& socketPath) override { published = socketPath; }
    void keep(std::function<void(Change)> onChange) override { kept = std::move(onChange); }
    void end() override { ended = true; }
    Holder waitForHolder(QDeadlineTimer) override
    {
        if (holders.empty())
            return last;
        last = holders.front();
        holders.pop_front();
        return last;
    }

    std::deque<Outcome> outcomes;
    std::deque<Holder> holders;
    Holder last{Holder::Kind::silent, {}}; // what a look finds once the script is out
    QByteArray published;
    std::function<void(Change)> kept; // set once the holder keeps it: call it to play a change
    int claims = 0;
    bool ended = false;
};

} // namespace vorlith::test
