#include "platform/x11/X11ManagedStacking.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

using namespace vorlith;

namespace {

// The stacking (bottom first) after the moves: each puts a window directly beneath another.
// Other programs' windows stand at the positions none of ours holds.
std::vector<size_t> afterMoves(const std::vector<std::optional<size_t>>& positions,
                               const std::vector<std::pair<size_t, size_t>>& moves)
{
    std::vector<std::pair<size_t, size_t>> placed; // position, window
    for (size_t i = 0; i < positions.size(); ++i)
        if (positions[i])
            placed.emplace_back(*positions[i], i);
    std::sort(placed.begin(), placed.end());
    std::vector<size_t> stack;
    for (const auto& [position, window] : placed)
        stack.push_back(window);
    for (const auto& [below, above] : moves) {
        stack.erase(std::find(stack.begin(), stack.end(), below));
        stack.insert(std::find(stack.begin(), stack.end(), above), below);
    }
    return stack;
}

} // namespace

// Windows a window manager keeps above others end in the wanted order, each put beneath the one
// meant above it, from whatever stacking they had (the window manager may not have made an
// earlier request of ours yet, so the moves cannot depend on it); the topmost is never moved (a
// raise is what icewm reads as a call for attention), and a window not standing yet (a window
// manager maps it at the top and takes no request for it) is passed over.
TEST(X11ManagedStacking, OrdersWindowsBeneathOneAnotherWithoutMovingTheTopmost)
{
    struct Case {
        const char* name;
        std::vector<std::optional<size_t>> positions; // in the wanted order, bottom first
    };
    const Case cases[] = {
        {"in order", {2, 5, 9}},
        {"in order among other windows", {0, 4, 5}},
        {"reversed", {9, 5, 2}},
        {"the one meant on top at the bottom", {5, 7, 1}},
        {"the lowest on top", {9, 2, 5}},
        {"the newest not standing yet", {7, 3, std::nullopt}},
        {"one between two not standing", {std::nullopt, 4, std::nullopt}},
        {"none standing", {std::nullopt, std::nullopt}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<size_t> standing;
        for (size_t i = 0; i < c.positions.size(); ++i)
            if (c.positions[i])
                standing.push_back(i);
        const std::vector<std::pair<size_t, size_t>> moves = X11ManagedStacking::moves(c.positions);
        EXPECT_EQ(afterMoves(c.positions, moves), standing);
        for (const auto& [below, above] : moves) {
            EXPECT_NE(below, standing.back()) << "the topmost was moved";
            EXPECT_TRUE(c.positions[below] && c.positions[above]) << "a window not standing was asked for";
        }
    }
}
