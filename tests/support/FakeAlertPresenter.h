#pragma once

#include "platform/AlertPresenter.h"

#include <deque>
#include <functional>
#include <vector>

namespace vorlith::test {

// Alerts answered from a script (the first button when it runs out), every alert recorded;
// `whileShown` runs while one is up, as the nested loop would let other work run. With
// `escapes` every alert is answered as Escape answers it (`noEscapeAnswer` when it names none).
class FakeAlertPresenter final : public AlertPresenter {
public:
    static constexpr int noEscapeAnswer = -1;

    int run(const Alert& alert) override
    {
        shown.push_back(alert);
        if (whileShown)
            whileShown(alert);
        if (escapes)
            return alert.escapeAnswer().value_or(noEscapeAnswer);
        if (answers.empty())
            return Alert::firstButton;
        const int answer = answers.front();
        answers.pop_front();
        return answer;
    }

    void dismissNotices() override
    {
        if (onDismiss)
            onDismiss();
    }

    bool bringForward() override
    {
        ++broughtForward;
        return !shown.empty() && shown.back().unasked;
    }

    std::vector<Alert> shown;
    int broughtForward = 0;
    std::function<void()> onDismiss;
    std::deque<int> answers;
    bool escapes = false;
    std::function<void(const Alert&)> whileShown;
};

} // namespace vorlith::test
