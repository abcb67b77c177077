#pragma once

#include "platform/AlertPresenter.h"

#include <QPointer>

#include <memory>
#include <vector>

namespace vorlith {

class AlertDialog;
class FloatingWindows;

// Runs each alert as an AlertDialog. Over a capture (a window of ours holds the keyboard) at the
// review alert's level, above the overlays and toasts, taking the keyboard grab over while it is
// up; otherwise a dialog the window manager manages, above the pins, that grabs nothing.
class DialogAlertPresenter final : public AlertPresenter {
public:
    explicit DialogAlertPresenter(std::shared_ptr<FloatingWindows> windows);

    int run(const Alert& alert) override;
    void dismissNotices() override;
    bool bringForward() override;

private:
    std::shared_ptr<FloatingWindows> m_windows;
    // The alerts up now, the innermost last.
    std::vector<QPointer<AlertDialog>> m_running;
    // The alert answered last had the keyboard, and the event loop has not turned since.
    std::shared_ptr<bool> m_keyboardHandedOn = std::make_shared<bool>(false);
};

} // namespace vorlith
