#include "app/shell/instance/InstanceLaunch.h"

#include "app/shell/instance/InstanceFolder.h"
#include "app/shell/instance/PinRequestClient.h"
#include "platform/InstanceClaim.h"
#include "platform/x11/X11InstanceClaim.h"

#include <QDeadlineTimer>
#include <QFile>

namespace vorlith {

namespace {

using Outcome = PinRequestClient::Outcome;

InstanceLaunch::Ended endedWith(const QJsonObject& request, const Outcome& outcome)
{
    switch (outcome.kind) {
    case Outcome::Kind::accepted:
        return {0, {}};
    case Outcome::Kind::refused:
    case Outcome::Kind::abandoned:
        return {1, PinRequestClient::sentenceFor(outcome)};
    case Outcome::Kind::noInstance:
        return {1, InstanceLaunch::unreachableMessage()};
    case Outcome::Kind::noAnswer:
        break;
    }
    const bool pin = request.value(QStringLiteral("request")).toString() == InstanceChannel::pinRequest;
    return {1, pin ? PinRequestClient::noAnswerMessage() : InstanceLaunch::menuNoAnswerMessage()};
}

// Whether a hand-over that failed met a holder that has gone on since: one that quits (it
// withdrew its socket and closed what it held) or ended. A holder still listening where it was
// is what the failure speaks of.
bool holderMovedOn(InstanceClaim& claim, const InstanceClaim::Holder& met)
{
    const InstanceClaim::Holder now = claim.waitForHolder(QDeadlineTimer(0));
    return now.kind != InstanceClaim::Holder::Kind::listening || now.socketPath != met.socketPath;
}

} // namespace

InstanceLaunch::Start InstanceLaunch::begin(const QJsonObject& request, std::chrono::milliseconds wait,
                                            const PinRequestClient::OnHeld& onHeld)
{
    const QString display = qEnvironmentVariable("DISPLAY");
    if (display.isEmpty())
        return {nullptr, Ended{1, noDisplayMessage()}};
    std::unique_ptr<InstanceClaim> claim = X11InstanceClaim::open();
    if (!claim)
        return {nullptr, Ended{1, noServerMessage(display)}};
    if (std::optional<Ended> ended = handOver(*claim, request, display, wait, onHeld))
        return {nullptr, std::move(ended)};
    return {std::move(claim), std::nullopt};
}

std::optional<InstanceLaunch::Ended> InstanceLaunch::handOver(InstanceClaim& claim, const QJsonObject& request,
                                                              const QString& display, std::chrono::milliseconds wait,
                                                              const PinRequestClient::OnHeld& onHeld)
{
    const QDeadlineTimer deadline(wait);
    for (;;) {
        if (claim.claim() == InstanceClaim::Outcome::claimed)
            return std::nullopt;
        const InstanceClaim::Holder holder = claim.waitForHolder(deadline);
        switch (holder.kind) {
        case InstanceClaim::Holder::Kind::foreign:
            return Ended{1, claimTakenMessage()};
        case InstanceClaim::Holder::Kind::listening: {
            // Published by a program that is not our instance for this display (its own socket,
            // or ours of another display): nothing is sent there.
            if (!InstanceFolder::mayHoldSocket(holder.socketPath, display))
                return Ended{1, claimTakenMessage()};
            // Where our instance would listen, but no socket of ours is there: a process of this
            // user holding the mark is our instance, whose socket has gone (quitting it helps,
            // unless it is quitting now); anyone else merely named the place.
            if (InstanceFolder::socketFile(holder.socketPath) != InstanceFolder::SocketFile::ours) {
                if (!deadline.hasExpired() && holderMovedOn(claim, holder))
                    continue;
                return Ended{1, holder.thisUsers ? unreachableMessage() : claimTakenMessage()};
            }
            const Outcome outcome = PinRequestClient::sendRequest(
                QFile::decodeName(holder.socketPath), request,
                std::chrono::milliseconds(std::max<qint64>(deadline.remainingTime(), 1)), onHeld);
            // Not heard because the holder quits (its server closed what it had not answered) or
            // ended: the next holder, or this start, takes the request. One it took and held
            // dies with it: the user quit the program that was to pin it, and is told so.
            if ((outcome.kind == Outcome::Kind::noInstance || outcome.kind == Outcome::Kind::noAnswer)
                && !deadline.hasExpired() && holderMovedOn(claim, holder))
                continue;
            // Nothing listens on the socket a killed instance of ours left: a holder that is not
            // this user's merely named it, and no instance of this user runs.
            if (outcome.kind == Outcome::Kind::noInstance && !holder.thisUsers)
                return Ended{1, claimTakenMessage()};
            return endedWith(request, outcome);
        }
        case InstanceClaim::Holder::Kind::ending:
            // It quits: once it has gone, the claim is free to take.
            if (!deadline.hasExpired())
                continue;
            return Ended{1, endingMessage()};
        case InstanceClaim::Holder::Kind::gone:
            // It ended before it listened: the claim is free to take.
            if (!deadline.hasExpired())
                continue;
            [[fallthrough]];
        case InstanceClaim::Holder::Kind::silent:
            return Ended{1, startingMessage()};
        }
    }
}

QString InstanceLaunch::noDisplayMessage()
{
    return QStringLiteral("Vorlith 需要在 X11 图形会话中运行（未设置 DISPLAY）。");
}
QString InstanceLaunch::noServerMessage(const QString& display)
{
    return QStringLiteral("Vorlith 无法连接到 X11 显示 %1。").arg(display);
}
QString InstanceLaunch::unreachableMessage()
{
    return QStringLiteral("Vorlith 已在运行，但无法与它通信，请退出 Vorlith 后重新启动。");
}
QString InstanceLaunch::startingMessage() { return QStringLiteral("Vorlith 正在启动，请稍后再试。"); }
QString InstanceLaunch::endingMessage() { return QStringLiteral("Vorlith 正在退出，请稍后再试。"); }
QString InstanceLaunch::claimTakenMessage()
{
    return QStringLiteral("另一个程序占用了 Vorlith 在此显示上的标记，Vorlith 无法在此显示上运行。");
}
QString InstanceLaunch::menuNoAnswerMessage() { return QStringLiteral("Vorlith 已在运行，但没有响应。"); }

} // namespace vorlith
