#pragma once

#include "platform/ServerClock.h"

#include <QAbstractNativeEventFilter>

#include <chrono>
#include <memory>
#include <unordered_map>

namespace vorlith {

class XcbConnection;

// The X server's clock. `now` appends nothing to a property of a hidden window on a connection
// of its own, which the server reports with its current time. `keyboardCameTo` is read by a
// native event filter on Qt's connection from the clock's making, as Qt reads the server's
// events (before it hands them on, later, as its own): the latest time on the events before
// each FocusIn (core and XInput 2 input, property and selection events; window managers change
// the root's properties with every change of the active window and the stacking). Off X11 it
// gives no time.
class X11ServerClock final : public ServerClock, public QAbstractNativeEventFilter {
public:
    X11ServerClock();
    ~X11ServerClock() override;

    std::optional<uint32_t> now() override;
    std::optional<uint32_t> keyboardCameTo(uint64_t window) const override;

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

    // How long `now` waits for the server's answer.
    static constexpr std::chrono::milliseconds answerTime{2000};

private:
    std::unique_ptr<XcbConnection> m_xcb;
    uint32_t m_window = 0;
    uint32_t m_stampProperty = 0;
    uint8_t m_inputExtension = 0;
    std::optional<uint32_t> m_latest;
    std::unordered_map<uint64_t, uint32_t> m_keyboardCame;
};

} // namespace vorlith
