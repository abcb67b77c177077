/*
 * Holds the quit and update-install gate's decisions as stateless functions of snapshots and
 * flags. A request is answered by a standing approval, refused by a notice, or sent to a review
 * alert whose answer is checked against a fresh snapshot. After going back, the image to bring
 * back is chosen from the pending ids. Nothing here keeps state between calls.
 */
#include "app/shell/quit/TerminationPolicy.h"

#include "core/Uuid.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace vorlith {

bool TerminationPolicy::standingApprovalHolds(const std::optional<TerminationApproval>& approved,
                                              TerminationIntent intent, const TerminationSnapshot& now, bool frozen)
{
    // An approval for quit never answers installUpdate, and any change to the snapshot since
    // approval makes the gate run again.
    return frozen && approved && approved->intent == intent && approved->snapshot == now;
}

std::optional<QString> TerminationPolicy::refusal(TerminationIntent intent, const TerminationSnapshot& state)
{
    // Output is tested before the intent, so it refuses a quit too.
    if (state.outputBusy)
        return QString::fromUtf8(outputNotice);
    if (intent != TerminationIntent::installUpdate)
        return std::nullopt;
    // Capture is tested before settings, so a state with both gives captureNotice.
    if (state.captureActive)
        return QString::fromUtf8(captureNotice);
    if (state.settingsDirty)
        return QString::fromUtf8(settingsNotice);
    return std::nullopt;
}

bool TerminationPolicy::needsReview(const TerminationSnapshot& state)
{
    return !state.pendingImageIDs.isEmpty() || !state.openPinIDs.isEmpty();
}

Alert TerminationPolicy::reviewAlert(TerminationIntent intent, const TerminationSnapshot& state)
{
    const bool quit = intent == TerminationIntent::quit;
    Alert alert;
    QString second;
    // Pending images take precedence: with 2 pending and 3 pins, the text counts only the 2
    // images.
    if (const qsizetype pending = state.pendingImageIDs.size(); pending > 0) {
        alert.message = QStringLiteral("还有未复制或保存的内容");
        alert.informativeText = QStringLiteral("有") + QString::number(pending)
            + QStringLiteral("张图片尚未完成输出。点击下方缩略图可返回处理；退出后无法找回，贴图下次启动也不会恢复。");
        second = quit ? QStringLiteral("退出并丢弃") : QStringLiteral("丢弃并安装");
    } else {
        alert.message = quit ? QStringLiteral("关闭贴图并退出？") : QStringLiteral("关闭贴图并安装更新？");
        alert.informativeText = QStringLiteral("当前打开的") + QString::number(state.openPinIDs.size())
            + QStringLiteral("张贴图已输出。下次启动时，这些窗口不会自动恢复。");
        second = quit ? QStringLiteral("关闭并退出") : QStringLiteral("关闭并安装");
    }
    // Button 0 is go back and button 1 is the intent's own, matching Alert::secondButton in
    // approvedAfterReview.
    alert.buttons = {QString::fromUtf8(goBackButton), second};
    // Escape goes back, as the first button does: leaving the review never discards.
    alert.escapeButton = 0;
    // It decides about the user's work and takes the keyboard from whatever they type into: a
    // key or click of that typing must not answer it.
    alert.guarded = true;
    return alert;
}

bool TerminationPolicy::approvedAfterReview(int response, const TerminationSnapshot& reviewed,
                                            const TerminationSnapshot& now)
{
    // Escape (button 0) or any change while the alert was up never approves.
    return response == Alert::secondButton && now == reviewed;
}

std::optional<QUuid> TerminationPolicy::locateTarget(const std::optional<QUuid>& selected, const QSet<QUuid>& pending)
{
    // A clicked id is returned as it is, whether or not it is in `pending`.
    if (selected)
        return selected;
    // Sorting makes the choice repeatable, since QSet has no defined order.
    const QList<QUuid> sorted = sortedByUuidString(pending);
    if (sorted.isEmpty())
        return std::nullopt;
    return sorted.first();
}

QList<QUuid> TerminationPolicy::sortedByUuidString(const QSet<QUuid>& ids)
{
    std::vector<std::pair<QString, QUuid>> keyed;
    keyed.reserve(size_t(ids.size()));
    for (const QUuid& id : ids)
        keyed.emplace_back(uuidString(id), id);
    // Distinct UUIDs have distinct text, so the keys never tie and the order is fully determined.
    std::sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    QList<QUuid> sorted;
    sorted.reserve(qsizetype(keyed.size()));
    for (const auto& [text, id] : keyed)
        sorted.append(id);
    return sorted;
}

} // namespace vorlith
