#include "platform/x11/X11ManagedStacking.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

using namespace vorlith;

namespace {

// The stacking (bottom first) after the moves: each puts a window directly above or beneath
// another, or to the top. Other programs' windows stand at the positions none of ours holds.
std::vector<size_t> afterMoves(const std::vector<std::optional<size_t>>& positions,
                               const std::vector<X11ManagedStacking::Move>& moves)
{
    std::vector<std::pair<size_t, size_t>> placed; // position, window
    for (size_t i = 0; i < positions.size(); ++i)
        if (positions[i])
            placed.emplace_back(*positions[i], i);
    std::sort(placed.begin(), placed.end());
    std::vector<size_t> stack;
    for (const auto& [position, window] : placed)
        stack.push_back(window);
    for (const X11ManagedStacking::Move& move : moves) {
        stack.erase(std::find(stack.begin(), stack.end(), move.window));
        if (!move.sibling) {
            stack.push_back(move.window);
            continue;
        }
        const auto sibling = std::find(stack.begin(), stack.end(), *move.sibling);
        stack.insert(move.above ? sibling + 1 : sibling, move.window);
    }
    return stack;
}

// The windows that stand (those with a place among the root's children), in the wanted order.
std::vector<size_t> standingOf(const std::vector<std::optional<size_t>>& positions)
{
    std::vector<size_t> standing;
    for (size_t i = 0; i < positions.size(); ++i)
        if (positions[i])
            standing.push_back(i);
    return standing;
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
        const std::vector<size_t> standing = standingOf(c.positions);
        const std::vector<X11ManagedStacking::Move> moves = X11ManagedStacking::moves(c.positions);
        EXPECT_EQ(afterMoves(c.positions, moves), standing);
        for (const X11ManagedStacking::Move& move : moves) {
            EXPECT_FALSE(move.above) << "a window was raised";
            EXPECT_NE(move.window, standing.back()) << "the topmost was moved";
            ASSERT_TRUE(move.sibling) << "a window was raised to the top";
            EXPECT_TRUE(c.positions[move.window] && c.positions[*move.sibling]) << "a window not standing was asked for";
        }
    }
}

// The window with the keyboard is the user's: it is raised itself, first, and nothing is ever put
// beneath it (KWin and xfwm4 refuse that for the active window, and a clicked pin stayed covered;
// xfwm4 gives the keyboard to another program when the active window is put beneath another):
// the windows meant above it go above it, those meant beneath it beneath one another, and all
// end in the wanted order whatever stood before.
TEST(X11ManagedStacking, RaisesTheWindowWithTheKeyboardAndPutsNothingBeneathIt)
{
    struct Case {
        const char* name;
        std::vector<std::optional<size_t>> positions; // in the wanted order, bottom first
        size_t keyboard;
    };
    const Case cases[] = {
        {"a pin beneath its toolbar, in order", {3, 8}, 0},
        {"a pin standing over the one meant on top", {8, 3}, 0},
        {"in the middle, reversed", {9, 5, 2}, 1},
        {"in the middle among other windows", {0, 4, 7, 9}, 1},
        {"the topmost, clicked while covered", {9, 2, 5}, 2},
        {"the topmost, in order", {1, 2, 5}, 2},
        {"beneath a window not standing yet", {4, std::nullopt, 6}, 0},
        {"the only one standing", {std::nullopt, 6, std::nullopt}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<size_t> standing = standingOf(c.positions);
        const std::vector<X11ManagedStacking::Move> moves = X11ManagedStacking::moves(c.positions, c.keyboard);
        EXPECT_EQ(afterMoves(c.positions, moves), standing);
        ASSERT_FALSE(moves.empty());
        EXPECT_EQ(moves.front(), (X11ManagedStacking::Move{c.keyboard, std::nullopt, true})) << "the keyboard's window first, to the top";
        for (size_t i = 1; i < moves.size(); ++i) {
            const X11ManagedStacking::Move& move = moves[i];
            EXPECT_NE(move.window, c.keyboard) << "the window with the keyboard was moved again";
            ASSERT_TRUE(move.sibling) << "a window without the keyboard was raised to the top";
            EXPECT_FALSE(*move.sibling == c.keyboard && !move.above) << "a window was put beneath the one with the keyboard";
            EXPECT_TRUE(c.positions[move.window] && c.positions[*move.sibling]) << "a window not standing was asked for";
        }
    }
}
