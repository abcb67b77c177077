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
// meant above it; the topmost is never moved (a raise is what icewm reads as a call for
// attention), windows standing in order already are not asked for anything, and a window not
// standing yet (a window manager maps it at the top) is passed over.
TEST(X11ManagedStacking, OrdersWindowsBeneathOneAnotherWithoutMovingTheTopmost)
{
    struct Case {
        const char* name;
        std::vector<std::optional<size_t>> positions; // in the wanted order, bottom first
        size_t moves;
    };
    const Case cases[] = {
        {"in order", {2, 5, 9}, 0},
        {"in order among other windows", {0, 4, 5}, 0},
        {"reversed", {9, 5, 2}, 2},
        {"the one meant on top at the bottom", {5, 7, 1}, 2},
        {"the lowest on top", {9, 2, 5}, 1},
        {"the newest not standing yet", {7, 3, std::nullopt}, 1},
        {"none standing", {std::nullopt, std::nullopt}, 0},
        {"one", {4}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::pair<size_t, size_t>> moves = X11ManagedStacking::moves(c.positions);
        EXPECT_EQ(moves.size(), c.moves);
        std::vector<size_t> standing;
        for (size_t i = 0; i < c.positions.size(); ++i)
            if (c.positions[i])
                standing.push_back(i);
        EXPECT_EQ(afterMoves(c.positions, moves), standing);
        for (const auto& [below, above] : moves)
            EXPECT_NE(below, standing.back()) << "the topmost was moved";
    }
}
