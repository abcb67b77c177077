#pragma once

#include "platform/ServerClock.h"

namespace vorlith::test {

// A window system's clock as the test sets it: what it answers now, and when the keyboard came
// to any window.
class FakeServerClock final : public ServerClock {
public:
    std::optional<uint32_t> now() override { return time; }
    std::optional<uint32_t> keyboardCameTo(uint64_t) const override { return keyboardCame; }

    std::optional<uint32_t> time;
    std::optional<uint32_t> keyboardCame;
};

} // namespace vorlith::test
