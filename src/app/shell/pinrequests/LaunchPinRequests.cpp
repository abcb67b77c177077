#include "app/shell/pinrequests/LaunchPinRequests.h"

#include "app/shell/instance/InstanceChannel.h"
#include "app/shell/pinrequests/PinServiceProvider.h"

#include <utility>

namespace vorlith {

LaunchPinRequests::LaunchPinRequests(PinServiceProvider& services, QStringList launchFiles,
                                     std::function<void(const QString&)> postNotice)
    : m_services(services)
    , m_launchFiles(std::move(launchFiles))
    , m_postNotice(std::move(postNotice))
{
}

LaunchPinRequests::Handler LaunchPinRequests::handler(Handler road)
{
    return [this, road = std::move(road)](const QJsonObject& request) {
        return m_launching ? hold(request) : road(request);
    };
}

void LaunchPinRequests::begin()
{
    if (!m_launching)
        return;
    if (m_launchFiles.isEmpty()) {
        launchEnded();
        return;
    }
    m_services.onIdle = [this] { launchEnded(); };
    pin(std::exchange(m_launchFiles, {}));
    // Refused at once: no request of it stays open to end it.
    if (m_launching && m_services.access().empty())
        launchEnded();
}

QJsonObject LaunchPinRequests::hold(const QJsonObject& request)
{
    const InstanceChannel::PinFiles files = InstanceChannel::pinFiles(request);
    if (files.refusal)
        return InstanceChannel::refused(*files.refusal);
    if (m_held.size() + files.entries.size() > InstanceChannel::maxEntries)
        return InstanceChannel::refused(PinServiceProvider::refusedMessage());
    m_held += files.entries;
    return InstanceChannel::accepted();
}

void LaunchPinRequests::pin(const QStringList& entries)
{
    if (const std::optional<PinServiceProvider::Refusal> refusal = m_services.pinSelectedImages(entries)) {
        if (!refusal->shown && m_postNotice)
            m_postNotice(refusal->message);
    }
}

void LaunchPinRequests::launchEnded()
{
    m_services.onIdle = {};
    m_launching = false;
    const QStringList held = std::exchange(m_held, {});
    if (!held.isEmpty())
        pin(held);
}

} // namespace vorlith
