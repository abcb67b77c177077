/*
 * Sends instance pin requests either straight to `road` or, while HeldRequests is holding, into
 * its queue. A running count of held entries is kept alongside. The launch's own files are queued
 * at construction. Queued work calls pin, which asks PinServiceProvider and turns any refusal into
 * the channel's answer. It posts a notice only when the refusal was not already shown.
 */
#include "app/shell/pinrequests/LaunchPinRequests.h"

#include "app/shell/coordinator/HeldRequests.h"
#include "app/shell/instance/InstanceChannel.h"
#include "app/shell/pinrequests/PinServiceProvider.h"

#include <utility>

namespace vorlith {

LaunchPinRequests::LaunchPinRequests(HeldRequests& held, PinServiceProvider& services, QStringList launchFiles,
                                     std::function<void(const QString&)> postNotice, std::function<bool()> alertWaits)
    : m_held(held)
    , m_services(services)
    , m_postNotice(std::move(postNotice))
    , m_alertWaits(std::move(alertWaits))
{
    // The answer pin returns here is dropped, since no start is waiting for the launch's own
    // files.
    if (!launchFiles.isEmpty())
        m_held.hold({QStringLiteral("launch.pin"), [this, files = std::move(launchFiles)] { (void)pin(files); }});
}

InstanceServer::HoldingHandler LaunchPinRequests::handler(Handler road)
{
    return [this, road = std::move(road)](const QJsonObject& request, const InstanceServer::LaterAnswer& later) {
        // Holding is checked on each request, so once the queue has drained, requests go to `road`
        // again.
        return m_held.holding() ? hold(request, later) : road(request);
    };
}

QJsonObject LaunchPinRequests::hold(const QJsonObject& request, const InstanceServer::LaterAnswer& later)
{
    const InstanceChannel::PinFiles files = InstanceChannel::pinFiles(request);
    if (files.refusal)
        return InstanceChannel::refused(*files.refusal);
    // The cap covers all held starts together. A request that would push the total past it is
    // refused whole, and nothing of it is held.
    if (m_heldEntries + files.entries.size() > InstanceChannel::maxEntries)
        return InstanceChannel::refused(PinServiceProvider::refusedMessage());
    m_heldEntries += files.entries.size();
    // The entries are copied into the queued closure. The count drops when the closure runs,
    // before pinning, so a new start can be held again.
    m_held.hold({QStringLiteral("instance.pin"), [this, entries = files.entries, later] {
                     m_heldEntries -= entries.size();
                     later(pin(entries));
                 }});
    // This first answer only says why the files wait. The outcome of pinning arrives later through
    // `later`.
    return InstanceChannel::held(m_alertWaits && m_alertWaits() ? waitsForAlertMessage() : waitsForEarlierMessage());
}

QJsonObject LaunchPinRequests::pin(const QStringList& entries)
{
    const std::optional<PinServiceProvider::Refusal> refusal = m_services.pinSelectedImages(entries);
    if (!refusal)
        return InstanceChannel::accepted();
    // A refusal already shown to the user gets no second notice.
    if (!refusal->shown && m_postNotice)
        m_postNotice(refusal->message);
    return InstanceChannel::refused(refusal->message);
}

QString LaunchPinRequests::waitsForAlertMessage()
{
    return QStringLiteral("Vorlith 正在等待你回答它的提示，回答后会置顶这些图片。");
}

QString LaunchPinRequests::waitsForEarlierMessage()
{
    return QStringLiteral("Vorlith 会在完成之前的操作后置顶这些图片。");
}

} // namespace vorlith
