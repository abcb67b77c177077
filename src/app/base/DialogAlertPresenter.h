#pragma once

#include "platform/AlertPresenter.h"

#include <QPointer>

#include <memory>
#include <vector>

namespace vorlith {

class AlertDialog;
class FloatingWindows;

// Runs each alert as an AlertDialog at the review alert's level: above capture overlays and
// toasts, holding the keyboard while it is up.
class DialogAlertPresenter final : public AlertPresenter {
public:
    explicit DialogAlertPresenter(std::shared_ptr<FloatingWindows> windows);

    int run(const Alert& alert) override;
    void dismissNotices() override;

private:
    std::shared_ptr<FloatingWindows> m_windows;
    // The alerts up now, the innermost last.
    std::vector<QPointer<AlertDialog>> m_running;
};

} // namespace vorlith
