#pragma once

#include "support/XvfbServer.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace vorlith::test {

// What a test needs of its program's X server, where it means something on only some of the
// servers its program is registered with. The X11 main reads it before it starts one.
struct ServerCondition {
    std::string reason; // said where the test is skipped ("needs two monitors")
    std::function<bool(const XvfbOptions&)> holds;
};

// Declares that the test "Suite.Name" runs only where `condition` holds. Returns true, so a
// declaration can initialise a static (see X11_TEST_WHERE).
bool declareServerCondition(const std::string& test, ServerCondition condition);

// What the X11 main does with the declarations, given the server `options` describes and the
// GoogleTest filter it was started with.
struct ServerFit {
    // Every test the filter names exactly is declared for other servers (ctest runs each test
    // alone, by its name): start no server, and report the tests skipped for `reason`.
    bool skipAll = false;
    std::string reason;
    // Otherwise the filter to run, without the tests declared for other servers; where the
    // filter is a pattern, those tests with their reasons, to say before the run.
    std::string filter;
    std::vector<std::string> notHere;
};
ServerFit fitServer(const XvfbOptions& options, const std::string& filter);

} // namespace vorlith::test

// TEST(suite, name) that runs only on servers where `condition`, an expression of their
// XvfbOptions `options`, holds; on the others it is skipped for `reason` before the X11 main
// starts a server at all.
#define X11_TEST_WHERE(suite, name, reason, condition)                                           \
    [[maybe_unused]] static const bool suite##_##name##_serverCondition =                         \
        ::vorlith::test::declareServerCondition(                                                 \
            #suite "." #name,                                                                    \
            {reason, [](const ::vorlith::test::XvfbOptions& options) { return bool(condition); }}); \
    TEST(suite, name)
