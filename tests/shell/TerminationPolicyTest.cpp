/*
 * Checks `TerminationPolicy`'s pure decisions on `TerminationSnapshot` values: when a standing
 * approval still holds, which notice refuses a termination, and which form the review alert takes.
 * It also checks when an answer approves the termination, and which pending image going back
 * locates. Most tests drive a table of cases through one static function, tagging each failure
 * with its case index. `state` builds snapshots with fresh random IDs, so only the counts and
 * flags it is given matter.
 */
#include "app/shell/quit/TerminationPolicy.h"
#include "core/Uuid.h"

#include <gtest/gtest.h>

using namespace vorlith;

namespace {

// Dereferences the parsed optional directly, so the text must be a well-formed UUID.
QUuid id(const char* text)
{
    return *parseUuid(QString::fromLatin1(text));
}

QSet<QUuid> someIDs(int count)
{
    QSet<QUuid> ids;
    // Loops until the set holds `count` distinct IDs, so a repeated random UUID just costs another
    // draw.
    while (ids.size() < count)
        ids.insert(QUuid::createUuid());
    return ids;
}

TerminationSnapshot state(int pending, int pins, bool capture = false, bool output = false, bool settings = false)
{
    // The epoch is fixed at 7, while the ID sets are new on every call: two snapshots built here
    // with the same arguments still differ.
    return {7, someIDs(pending), someIDs(pins), capture, output, settings};
}

constexpr auto quit = TerminationIntent::quit;
constexpr auto update = TerminationIntent::installUpdate;

} // namespace

// Each lambda alters exactly one field of a copy, so each must on its own break equality.
TEST(TerminationSnapshot, EqualOnlyWhenEveryFieldIs)
{
    const TerminationSnapshot base = state(2, 3);
    EXPECT_EQ(base, base);
    const std::vector<std::function<void(TerminationSnapshot&)>> changes = {
        [](TerminationSnapshot& s) { ++s.epoch; },
        [](TerminationSnapshot& s) { s.pendingImageIDs.insert(QUuid::createUuid()); },
        [](TerminationSnapshot& s) { s.openPinIDs.erase(s.openPinIDs.begin()); },
        [](TerminationSnapshot& s) { s.captureActive = true; },
        [](TerminationSnapshot& s) { s.outputBusy = true; },
        [](TerminationSnapshot& s) { s.settingsDirty = true; },
    };
    for (size_t i = 0; i < changes.size(); ++i) {
        TerminationSnapshot changed = base;
        changes[i](changed);
        EXPECT_NE(changed, base) << "change " << i;
    }
}

// Only the first and last cases hold: each other case differs from the first in one thing (no
// approval, another intent, a later epoch, or not frozen). The last shows an update approval holds
// for an update just as a quit approval does for a quit.
TEST(TerminationPolicy, StandingApprovalNeedsTheSameIntentTheSameStateAndTheFreeze)
{
    const TerminationSnapshot reviewed = state(1, 2);
    TerminationSnapshot later = reviewed;
    ++later.epoch;
    const TerminationApproval approvedQuit{quit, reviewed};
    struct Case {
        std::optional<TerminationApproval> approved;
        TerminationIntent intent;
        TerminationSnapshot now;
        bool frozen;
        bool holds;
    };
    const Case cases[] = {
        {approvedQuit, quit, reviewed, true, true},
        {std::nullopt, quit, reviewed, true, false},
        {approvedQuit, update, reviewed, true, false},
        {approvedQuit, quit, later, true, false},
        {approvedQuit, quit, reviewed, false, false},
        {TerminationApproval{update, reviewed}, update, reviewed, true, true},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        EXPECT_EQ(TerminationPolicy::standingApprovalHolds(c.approved, c.intent, c.now, c.frozen), c.holds) << "case " << i;
    }
}

// The table fixes the precedence: a busy output refuses either intent, even with capture and
// settings set. A capture refuses an update ahead of unsaved settings. Settings refuse an update
// only when nothing else does. A quit with capture and settings both set goes through.
TEST(TerminationPolicy, RefusesAnOutputAlwaysAndACaptureOrUnsavedSettingsOnlyForAnUpdate)
{
    struct Case {
        TerminationIntent intent;
        bool capture, output, settings;
        // The expected notice text; a null entry means `refusal` must return no value.
        const char* notice; // null: not refused
    };
    const Case cases[] = {
        {quit, false, false, false, nullptr},
        {update, false, false, false, nullptr},
        {quit, false, true, false, "请先完成或取消当前输出。"},
        {update, true, true, true, "请先完成或取消当前输出。"},
        {quit, true, false, true, nullptr},
        {update, true, false, false, "请先完成或退出当前截图，再安装更新。"},
        {update, true, false, true, "请先完成或退出当前截图，再安装更新。"},
        {update, false, false, true, "请先保存或取消设置修改，再安装更新。"},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        const std::optional<QString> notice =
            TerminationPolicy::refusal(c.intent, state(1, 1, c.capture, c.output, c.settings));
        if (!c.notice)
            EXPECT_FALSE(notice) << "case " << i << ": " << notice.value_or(QString()).toStdString();
        else
            EXPECT_EQ(notice, QString::fromUtf8(c.notice)) << "case " << i;
    }
}

// The pending form appears whenever anything is pending, with the count written into the
// informative text (2, 1 and 12 here). The pins-only form appears only when nothing is pending,
// with the pin count instead. The second button differs by intent and form, while the first stays
// the same.
TEST(TerminationPolicy, ReviewAlertTakesThePendingFormWhateverThePinsElseThePinsOnlyForm)
{
    // Nothing pending and no pins needs no review, even with a capture active and settings
    // unsaved.
    EXPECT_FALSE(TerminationPolicy::needsReview(state(0, 0, true, false, true)));
    struct Case {
        TerminationIntent intent;
        int pending, pins;
        const char* message;
        const char* informative;
        const char* second;
    };
    const Case cases[] = {
        {quit, 2, 3, "还有未复制或保存的内容",
         "有2张图片尚未完成输出。点击下方缩略图可返回处理；退出后无法找回，贴图下次启动也不会恢复。", "退出并丢弃"},
        {update, 1, 0, "还有未复制或保存的内容",
         "有1张图片尚未完成输出。点击下方缩略图可返回处理；退出后无法找回，贴图下次启动也不会恢复。", "丢弃并安装"},
        {quit, 12, 0, "还有未复制或保存的内容",
         "有12张图片尚未完成输出。点击下方缩略图可返回处理；退出后无法找回，贴图下次启动也不会恢复。", "退出并丢弃"},
        {quit, 0, 3, "关闭贴图并退出？", "当前打开的3张贴图已输出。下次启动时，这些窗口不会自动恢复。", "关闭并退出"},
        {update, 0, 2, "关闭贴图并安装更新？", "当前打开的2张贴图已输出。下次启动时，这些窗口不会自动恢复。", "关闭并安装"},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        const TerminationSnapshot s = state(c.pending, c.pins);
        EXPECT_TRUE(TerminationPolicy::needsReview(s)) << "case " << i;
        const Alert alert = TerminationPolicy::reviewAlert(c.intent, s);
        EXPECT_EQ(alert.message, QString::fromUtf8(c.message)) << "case " << i;
        EXPECT_EQ(alert.informativeText, QString::fromUtf8(c.informative)) << "case " << i;
        EXPECT_EQ(alert.buttons, (QStringList{QStringLiteral("返回处理"), QString::fromUtf8(c.second)})) << "case " << i;
        // Escape and the close button go back; they never discard or close.
        EXPECT_EQ(alert.escapeAnswer(), Alert::firstButton) << "case " << i;
        // The policy never attaches an accessory; the thumbnail view is set on the alert by its
        // caller.
        EXPECT_EQ(alert.accessory, nullptr);
    }
}

// Approval needs both the second button and a snapshot equal to the reviewed one: a single extra
// pending image, the first button, or any other response code withholds it.
TEST(TerminationPolicy, ApprovesOnlyTheSecondButtonInAnUnchangedState)
{
    const TerminationSnapshot reviewed = state(1, 1);
    TerminationSnapshot changed = reviewed;
    changed.pendingImageIDs.insert(QUuid::createUuid());
    EXPECT_TRUE(TerminationPolicy::approvedAfterReview(Alert::secondButton, reviewed, reviewed));
    EXPECT_FALSE(TerminationPolicy::approvedAfterReview(Alert::secondButton, reviewed, changed));
    EXPECT_FALSE(TerminationPolicy::approvedAfterReview(Alert::firstButton, reviewed, reviewed));
    // A thumbnail's click ends the alert with neither button.
    EXPECT_FALSE(TerminationPolicy::approvedAfterReview(-1001, reviewed, reviewed));
}

// Pending images are ordered by the UUID's text form, not by `QUuid`'s `operator<`. With no
// clicked image, going back targets the first of that order; with nothing pending there is no
// target.
TEST(TerminationPolicy, GoingBackLocatesTheClickedImageElseTheFirstInUuidStringOrder)
{
    // QUuid's own order compares the variant first and would put the NCS-variant id first; the
    // text order puts the all-zero prefix first.
    const QUuid ncs = id("00000001-0000-0000-0000-000000000000");
    const QUuid first = id("00000000-0000-0000-C000-000000000000");
    const QUuid hex = id("0000000A-0000-4000-8000-000000000000");
    // Confirms the two orders really disagree on these IDs, so the next check proves the text
    // order is the one used.
    ASSERT_LT(ncs, first);
    const QSet<QUuid> pending{hex, ncs, first};
    // As text, "00000000…" sorts before "00000001…", which sorts before "0000000a…", because
    // digits precede letters.
    EXPECT_EQ(TerminationPolicy::sortedByUuidString(pending), (QList<QUuid>{first, ncs, hex}));
    EXPECT_EQ(TerminationPolicy::locateTarget(std::nullopt, pending), first);
    EXPECT_EQ(TerminationPolicy::locateTarget(hex, pending), hex);
    EXPECT_EQ(TerminationPolicy::locateTarget(std::nullopt, {}), std::nullopt);
    EXPECT_TRUE(TerminationPolicy::sortedByUuidString({}).isEmpty());
}
