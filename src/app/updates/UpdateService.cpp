/*
 * Acts as the update facade. A factory builds and starts the update engine, and if either step
 * throws, the error text is recorded as the configuration error. Anything shown to the user first
 * passes through canPresent: while it is false, the status step is parked in slots that
 * resumeDeferredPresentation replays later. Install permission is a handshake tagged with a UUID,
 * so an answer that arrives late is ignored. finishUpdateSession clears every slot and refuses any
 * open request, and it calls the release callback only when it holds a request or an approval.
 */
#include "app/updates/UpdateService.h"

#include "app/settings/SettingsStore.h"
#include "app/updates/FeedUpdateEngine.h"
#include "app/updates/UpdateConfiguration.h"
#include "app/updates/UpdateWindowController.h"

#include <QDesktopServices>

namespace vorlith {

namespace {

QString descriptionOf(const std::exception& error)
{
    // An UpdateError's own description is preferred over what(), which any other exception falls
    // back to.
    if (const auto* update = dynamic_cast<const UpdateError*>(&error))
        return update->description();
    return QString::fromUtf8(error.what());
}

} // namespace

UpdateService::UpdateService(SettingsStore& store, QVariantMap bundle, CanPresent canPresent,
                             RequestInstallation requestInstallation, ReleaseInstallation releaseInstallation,
                             MakeEngine makeEngine)
    : openURL([](const QUrl& url) { QDesktopServices::openUrl(url); }),
      m_store(store),
      m_bundle(std::move(bundle)),
      m_canPresent(std::move(canPresent)),
      m_requestInstallation(std::move(requestInstallation)),
      m_releaseInstallation(std::move(releaseInstallation)),
      m_makeEngine(makeEngine ? std::move(makeEngine) : MakeEngine(&UpdateService::defaultMakeEngine))
{
}

UpdateService::~UpdateService()
{
    // Drops the engine first, while every other member, the update window included, still exists.
    m_engine.reset();
}

std::unique_ptr<UpdateEngine> UpdateService::defaultMakeEngine(UpdateService& service)
{
    (void)UpdateConfiguration::fromBundle(service.bundle());
    return std::make_unique<FeedUpdateEngine>(service.bundle(), service);
}

bool UpdateService::automaticChecksWanted() const
{
    // An unset setting counts as off.
    return m_store.current().automaticUpdateChecks.value_or(false);
}

void UpdateService::start()
{
    // Once an engine runs, start does nothing; after a failure m_engine stays null, so calling
    // again retries.
    if (m_engine)
        return;
    // The engine stays local until start succeeds, so a throw from any step leaves m_engine null.
    std::unique_ptr<UpdateEngine> engine;
    try {
        engine = m_makeEngine(*this);
        // A factory that returns null is treated as a configuration error.
        if (!engine)
            throw UpdateConfigurationError();
        engine->setAutomaticallyChecksForUpdates(automaticChecksWanted());
        engine->start();
    } catch (const std::exception& error) {
        m_configurationError = descriptionOf(error);
        return;
    }
    m_engine = std::move(engine);
    m_configurationError.reset();
}

void UpdateService::checkForUpdates()
{
    if (!m_engine) {
        // Shows the last recorded error, or the fixed missing-configuration message if none was
        // recorded.
        showStatusWindow(m_configurationError.value_or(
            QString::fromUtf8(UpdateConfigurationError::missingReleaseConfigurationMessage)));
        return;
    }
    if (!canPresent()) {
        // resumeDeferredPresentation replays this check once nothing else is parked.
        manualCheckPending = true;
        if (onStatus)
            onStatus(QString::fromUtf8(deferredCheckStatus));
        return;
    }
    // If the engine refuses, the pending flag is left unchanged.
    if (m_engine->canCheckForUpdates()) {
        manualCheckPending = false;
        m_engine->checkForUpdates();
    }
}

void UpdateService::applyAutomaticUpdateChecks()
{
    if (m_engine)
        m_engine->setAutomaticallyChecksForUpdates(automaticChecksWanted());
}

void UpdateService::showStatusWindow(const QString& message)
{
    if (onStatus)
        onStatus(message);
    // Both slots are emptied so that an older parked step cannot replay over this status.
    deferredProgress = nullptr;
    deferredPresentation = nullptr;
    // QPointer lets a parked step do nothing if the service is gone by the time it runs.
    auto step = [self = QPointer(this), message] {
        if (!self)
            return;
        self->updateWindow().apply({QStringLiteral("暂时无法检查更新"), message, QStringLiteral("重试"), true,
                                    [self] {
                                        if (self)
                                            self->checkForUpdates();
                                    },
                                    QStringLiteral("关闭"),
                                    [self] {
                                        if (self)
                                            self->manualCheckPending = false;
                                    },
                                    UpdateProgress::hidden()});
    };
    if (canPresent())
        step();
    else
        deferredPresentation = std::move(step);
}

void UpdateService::resumeDeferredPresentation()
{
    if (!canPresent())
        return;
    if (deferredPresentation) {
        // Each slot is moved out and cleared before it runs, so work the step parks again lands in
        // an empty slot.
        std::function<void()> presentation = std::move(deferredPresentation);
        std::function<void()> progress = std::move(deferredProgress);
        deferredPresentation = nullptr;
        deferredProgress = nullptr;
        // The step runs before the progress, so the progress lands on the window that step filled.
        presentation();
        if (progress)
            progress();
    } else if (deferredProgress) {
        std::function<void()> progress = std::move(deferredProgress);
        deferredProgress = nullptr;
        progress();
    } else if (manualCheckPending) {
        checkForUpdates();
    }
    // Focus is replayed after whatever else ran.
    if (deferredFocus) {
        std::function<void()> focus = std::move(deferredFocus);
        deferredFocus = nullptr;
        focus();
    }
}

void UpdateService::requestInstallationPermission(std::function<void(bool)> completion)
{
    // Only one request may be open; a second is refused at once.
    if (m_installationRequest) {
        completion(false);
        return;
    }
    const QUuid id = QUuid::createUuid();
    m_installationRequest = InstallationRequest{id, std::move(completion)};
    if (!m_requestInstallation) {
        // With no requester, the request is refused through the normal path, so the completion
        // gets false synchronously.
        answerInstallation(id, false);
        return;
    }
    m_requestInstallation([self = QPointer(this), id](bool granted) {
        if (self)
            self->answerInstallation(id, granted);
    });
}

void UpdateService::answerInstallation(const QUuid& id, bool granted)
{
    // Replies to a request that has ended or been replaced are dropped.
    if (!m_installationRequest || m_installationRequest->id != id)
        return;
    // The request is cleared before the completion runs, so the completion may ask again.
    std::function<void(bool)> completion = std::move(m_installationRequest->reply);
    m_installationRequest.reset();
    // A refusal has already given the coordinator's freeze back: releasing it again could
    // lift the freeze of a quit review that has begun since. Only an approval is held.
    if (granted)
        m_holdsApproval = true;
    if (completion)
        completion(granted);
}

void UpdateService::finishUpdateSession()
{
    deferredPresentation = nullptr;
    deferredProgress = nullptr;
    deferredFocus = nullptr;
    manualCheckPending = false;
    std::optional<InstallationRequest> request = std::move(m_installationRequest);
    m_installationRequest.reset();
    // A request still open receives false before the release.
    if (request && request->reply)
        request->reply(false);
    // Hand back only what we hold: an approval, or a request the coordinator may still be
    // answering. A plain end of a daily check must not lift a freeze someone else holds.
    if (request || m_holdsApproval) {
        m_holdsApproval = false;
        if (m_releaseInstallation)
            m_releaseInstallation();
    }
}

UpdateWindowController& UpdateService::updateWindow()
{
    if (!m_updateWindow) {
        m_updateWindow = std::make_unique<UpdateWindowController>();
        // windows is copied only at creation; later changes to the service's windows do not reach
        // an existing controller.
        m_updateWindow->windows = windows;
    }
    return *m_updateWindow;
}

} // namespace vorlith
