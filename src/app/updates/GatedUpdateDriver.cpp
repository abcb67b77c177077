/*
 * Presents an update cycle's windows through UpdateService, showing each step only while a cycle
 * is active and the service can present. beginCycle() and endCycle() open and close a cycle and
 * each makes a new generation id. Every parked closure captures the id and runs only if that same
 * cycle is still active, so a step from an ended cycle is dropped, and its whenDropped, when
 * given, still sends a reply. present() parks at most one presentation and clears parked progress,
 * while presentProgress() and showUpdateInFocus() park their own closures. choose() turns the
 * window's buttons into replies and asks the service for permission before an install.
 */
#include "app/updates/GatedUpdateDriver.h"

#include "app/base/ApplicationVersionInfo.h"
#include "app/updates/UpdateService.h"
#include "app/updates/UpdateWindowController.h"
#include "app/updates/WebAddress.h"

#include <QTimer>

#include <limits>

namespace vorlith {

GatedUpdateDriver::GatedUpdateDriver(const QVariantMap& bundle, UpdateService* service)
    : m_currentVersion(ApplicationVersionInfo::fromBundle(bundle).version), m_service(service)
{
}

void GatedUpdateDriver::beginCycle(bool userInitiated)
{
    // A new generation makes every closure parked for the previous cycle inert.
    m_generation = QUuid::createUuid();
    m_cycleActive = true;
    m_userInitiated = userInitiated;
    // Download lengths start from zero in each cycle.
    m_expectedLength = 0;
    m_receivedLength = 0;
    m_progressStage.reset();
}

void GatedUpdateDriver::endCycle()
{
    m_cycleActive = false;
    m_progressStage.reset();
    // The id is renewed on ending too, so steps parked in this cycle cannot run after it.
    m_generation = QUuid::createUuid();
}

void GatedUpdateDriver::cancelCycle()
{
    // Unlike endCycle(), this also ends the service's update session.
    endCycle();
    if (m_service)
        m_service->finishUpdateSession();
}

// The returned closure does nothing once the driver is destroyed, so window buttons can outlive
// it.
std::function<void()> GatedUpdateDriver::weakly(std::function<void(GatedUpdateDriver&)> body)
{
    return [self = QPointer(this), body = std::move(body)] {
        if (self)
            body(*self);
    };
}

void GatedUpdateDriver::present(std::optional<ProgressStage> stage, std::function<void()> whenDropped,
                                std::function<void()> body)
{
    // With no cycle, whenDropped runs at once, so a caller waiting for a reply still gets one;
    // showUpdateFound(), for example, replies skip.
    if (!m_cycleActive) {
        if (whenDropped)
            whenDropped();
        return;
    }
    // The stage is recorded before anything is shown; the progress methods check it to decide
    // whether their updates apply.
    m_progressStage = stage;
    const QUuid generation = m_generation;
    if (!m_service)
        return;
    // The guard is checked again when the closure runs, because a parked presentation may run
    // after the cycle has ended or been replaced.
    auto guarded = [self = QPointer(this), generation, whenDropped = std::move(whenDropped), body = std::move(body)] {
        if (self && self->m_cycleActive && self->m_generation == generation)
            body();
        else if (whenDropped)
            whenDropped();
    };
    // A new step replaces any parked one, and progress parked for the earlier step is discarded
    // with it.
    m_service->deferredProgress = nullptr;
    m_service->deferredPresentation = nullptr;
    if (m_service->canPresent())
        guarded();
    else
        m_service->deferredPresentation = std::move(guarded);
}

void GatedUpdateDriver::presentProgress(std::function<void()> update)
{
    if (!m_cycleActive)
        return;
    const QUuid generation = m_generation;
    if (!m_service)
        return;
    // Only the latest progress is parked: several data chunks arriving while the service cannot
    // present collapse to the last fraction.
    m_service->deferredProgress = [self = QPointer(this), generation, update = std::move(update)] {
        if (self && self->m_cycleActive && self->m_generation == generation)
            update();
    };
    // When the service can present, it is asked to run what is parked.
    if (m_service->canPresent())
        m_service->resumeDeferredPresentation();
}

void GatedUpdateDriver::showStep(UpdateWindowStep step)
{
    if (!m_service)
        return;
    // A background check's window comes up beside what the user is doing: nobody asked for it.
    m_service->updateWindow().apply(std::move(step), !m_userInitiated);
}

void GatedUpdateDriver::choose(UserUpdateChoice choice, bool installationStage, bool installerPrepared,
                               OnceCallback<UserUpdateChoice> reply)
{
    // A reply with no cycle is always skip.
    if (!m_cycleActive) {
        reply(UserUpdateChoice::skip);
        return;
    }
    // Any answer other than install ends the cycle. Once the installer is prepared, the scheduled
    // installation is also cancelled and the session finished, and the reply is skip; otherwise
    // the choice is passed on.
    if (choice != UserUpdateChoice::install) {
        endCycle();
        if (installationStage && installerPrepared) {
            if (m_service) {
                m_service->installationScheduled = false;
                m_service->finishUpdateSession();
            }
            reply(UserUpdateChoice::skip);
        } else {
            reply(choice);
        }
        return;
    }
    // Before the installation stage (a download offer), install is passed on without asking
    // permission.
    if (!installationStage) {
        reply(UserUpdateChoice::install);
        return;
    }
    // The decision holds the driver weakly but always calls the reply: install if permission is
    // granted, otherwise skip or dismiss, depending on whether the installer was prepared.
    auto decide = [self = QPointer(this), installerPrepared, reply](bool granted) {
        if (granted) {
            reply(UserUpdateChoice::install);
            return;
        }
        if (self && self->m_service) {
            self->m_service->installationScheduled = false;
            self->m_service->finishUpdateSession();
        }
        reply(installerPrepared ? UserUpdateChoice::skip : UserUpdateChoice::dismiss);
    };
    // With no service, permission counts as refused.
    if (m_service)
        m_service->requestInstallationPermission(std::move(decide));
    else
        decide(false);
}

void GatedUpdateDriver::showUpdatePermissionRequest(OnceCallback<bool> reply)
{
    // The application asks its own launch question; an engine's request is answered "no
    // automatic checks" so nothing turns them on behind the user's answer.
    reply(false);
}

void GatedUpdateDriver::showUserInitiatedUpdateCheck(OnceCallback<> cancellation)
{
    // No whenDropped is given: a dropped checking step sends no cancellation.
    present(std::nullopt, nullptr, [this, cancellation] {
        showStep({QStringLiteral("正在检查更新"), QStringLiteral("正在获取 Vorlith 的最新版本信息。"), {}, false, nullptr,
                  QStringLiteral("取消"), weakly([cancellation](GatedUpdateDriver& d) {
                      // The cycle and session end before the engine hears of the cancel, so it
                      // only has to stop its fetch.
                      d.cancelCycle();
                      cancellation();
                  }),
                  UpdateProgress::indeterminate()});
    });
}

void GatedUpdateDriver::showUpdateFound(const AppcastItem& item, UserUpdateState state,
                                        OnceCallback<UserUpdateChoice> reply)
{
    // A found step that is dropped answers skip.
    present(std::nullopt, [reply] { reply(UserUpdateChoice::skip); },
            [this, item, state, reply] { showFoundStep(item, state, reply); });
}

void GatedUpdateDriver::showFoundStep(const AppcastItem& item, UserUpdateState state,
                                      OnceCallback<UserUpdateChoice> reply)
{
    // Any stage past notDownloaded counts as installation; only installing means the installer is
    // prepared.
    const bool installationStage = state.stage != UserUpdateState::Stage::notDownloaded;
    const bool installerPrepared = state.stage == UserUpdateState::Stage::installing;
    UpdateWindowStep step{QStringLiteral("发现新版本"),
                          QStringLiteral("当前版本 ") + m_currentVersion + QStringLiteral(" · 新版本 ") +
                              item.displayVersionString,
                          {}, true, nullptr, QStringLiteral("稍后"), nullptr, UpdateProgress::hidden()};
    if (item.isInformationOnlyUpdate) {
        step.primaryTitle = QStringLiteral("查看详情");
        const QUrl infoURL = item.infoURL;
        // An information-only item opens its page, ends the cycle and answers dismiss in one
        // action.
        step.primaryAction = [self = QPointer(this), infoURL, reply] {
            // Only a web page is opened: a feed could name any scheme the desktop would run.
            if (self && self->m_service && isWebAddress(infoURL) && self->m_service->openURL)
                self->m_service->openURL(infoURL);
            if (self)
                self->endCycle();
            // The reply is sent even if the driver is gone.
            reply(UserUpdateChoice::dismiss);
        };
    } else {
        step.primaryTitle = installationStage ? QStringLiteral("安装并重启") : QStringLiteral("下载更新");
        // The primary button goes through choose() with install.
        step.primaryAction = weakly([installationStage, installerPrepared, reply](GatedUpdateDriver& d) {
            d.choose(UserUpdateChoice::install, installationStage, installerPrepared, reply);
        });
    }
    // Closing goes through choose() with dismiss.
    step.closeAction = weakly([installationStage, installerPrepared, reply](GatedUpdateDriver& d) {
        d.choose(UserUpdateChoice::dismiss, installationStage, installerPrepared, reply);
    });
    showStep(std::move(step));
}

void GatedUpdateDriver::showUpdateNotFound(const UpdateError& error, OnceCallback<> acknowledgement)
{
    // A background check that finds nothing acknowledges at once and shows no window.
    if (!m_userInitiated) {
        // A background check that found nothing has nothing to say.
        m_progressStage.reset();
        acknowledgement();
        return;
    }
    const QString detail = error.description();
    present(std::nullopt, [acknowledgement] { acknowledgement(); }, [this, detail, acknowledgement] {
        showStep({QStringLiteral("没有可用更新"), detail, {}, false, nullptr, QStringLiteral("关闭"),
                  [acknowledgement] { acknowledgement(); }, UpdateProgress::hidden()});
    });
}

void GatedUpdateDriver::showUpdaterError(const UpdateError& error, OnceCallback<> acknowledgement)
{
    const QString detail = error.description();
    present(std::nullopt, [acknowledgement] { acknowledgement(); }, [this, detail, acknowledgement] {
        // Retry first acknowledges the error, which ends this cycle, then starts a new check on a
        // later turn.
        auto retry = weakly([acknowledgement](GatedUpdateDriver& d) {
            acknowledgement();
            // After the acknowledgement has returned: the engine ends its cycle first.
            QTimer::singleShot(0, d.m_service, [service = d.m_service] {
                if (service)
                    service->checkForUpdates();
            });
        });
        showStep({QStringLiteral("暂时无法更新"), detail, QStringLiteral("重试"), true, std::move(retry),
                  QStringLiteral("关闭"), [acknowledgement] { acknowledgement(); }, UpdateProgress::hidden()});
    });
}

void GatedUpdateDriver::showDownloadInitiated(OnceCallback<> cancellation)
{
    // With no cycle, the download is cancelled at once.
    if (!m_cycleActive) {
        cancellation();
        return;
    }
    // Lengths are reset so that a new download's progress starts at zero.
    m_expectedLength = 0;
    m_receivedLength = 0;
    // The download stage is recorded here, so length and data reports are accepted only from now
    // on.
    present(ProgressStage::download, nullptr, [this, cancellation] {
        showStep({QStringLiteral("正在下载更新"), QStringLiteral("下载完成后会验证更新包，再由你确认安装。"), {}, false,
                  nullptr, QStringLiteral("取消"), weakly([cancellation](GatedUpdateDriver& d) {
                      d.cancelCycle();
                      cancellation();
                  }),
                  UpdateProgress::indeterminate()});
    });
}

std::optional<double> GatedUpdateDriver::downloadFraction(std::uint64_t received, std::uint64_t expected)
{
    // An unknown length (0) gives an indeterminate bar instead of dividing by zero.
    if (expected == 0)
        return std::nullopt;
    // For example, 25 of 100 bytes gives 0.25.
    return static_cast<double>(received) / static_cast<double>(expected);
}

void GatedUpdateDriver::updateDownloadProgress()
{
    const std::optional<double> fraction = downloadFraction(m_receivedLength, m_expectedLength);
    const UpdateProgress progress = fraction ? UpdateProgress::determinate(*fraction) : UpdateProgress::indeterminate();
    presentProgress([self = QPointer(this), progress] {
        if (self && self->m_service)
            self->m_service->updateWindow().setProgress(progress);
    });
}

void GatedUpdateDriver::showDownloadDidReceiveExpectedContentLength(std::uint64_t expectedContentLength)
{
    // Reports outside the download stage, or with no cycle, are ignored.
    if (!m_cycleActive || m_progressStage != ProgressStage::download)
        return;
    m_expectedLength = expectedContentLength;
    updateDownloadProgress();
}

void GatedUpdateDriver::showDownloadDidReceiveDataOfLength(std::uint64_t length)
{
    if (!m_cycleActive || m_progressStage != ProgressStage::download)
        return;
    // The sum saturates: at max − 10 received, a further 50 bytes leaves the count at the maximum.
    const std::uint64_t room = std::numeric_limits<std::uint64_t>::max() - m_receivedLength;
    m_receivedLength += std::min(length, room);
    updateDownloadProgress();
}

void GatedUpdateDriver::showDownloadDidStartExtractingUpdate()
{
    // The extraction stage is recorded; extraction progress is accepted only while it holds.
    present(ProgressStage::extraction, nullptr, [this] {
        showStep({QStringLiteral("正在准备更新"), QStringLiteral("正在解压并验证更新包，完成后可安装并重启。"), {}, false,
                  nullptr, QStringLiteral("关闭"), nullptr, UpdateProgress::indeterminate()});
    });
}

void GatedUpdateDriver::showExtractionReceivedProgress(double progress)
{
    // Progress is ignored unless the extraction step was presented.
    if (m_progressStage != ProgressStage::extraction)
        return;
    const UpdateProgress bar = UpdateProgress::determinate(progress);
    presentProgress([self = QPointer(this), bar] {
        if (self && self->m_service)
            self->m_service->updateWindow().setProgress(bar);
    });
}

void GatedUpdateDriver::showReadyToInstallAndRelaunch(OnceCallback<UserUpdateChoice> reply)
{
    // A dropped ready step answers skip.
    present(std::nullopt, [reply] { reply(UserUpdateChoice::skip); }, [this, reply] {
        // Both buttons pass installationStage and installerPrepared as true; "later" therefore
        // cancels the scheduled installation and answers skip.
        showStep({QStringLiteral("更新已准备好"), QStringLiteral("安装前会检查尚未输出的截图、贴图及未保存设置。"),
                  QStringLiteral("安装并重启"), true,
                  weakly([reply](GatedUpdateDriver& d) { d.choose(UserUpdateChoice::install, true, true, reply); }),
                  QStringLiteral("稍后"),
                  weakly([reply](GatedUpdateDriver& d) { d.choose(UserUpdateChoice::dismiss, true, true, reply); }),
                  UpdateProgress::hidden()});
    });
}

void GatedUpdateDriver::showInstallingUpdate(bool applicationTerminated, OnceCallback<> retryTerminatingApplication)
{
    present(std::nullopt, nullptr, [this, applicationTerminated, retryTerminatingApplication] {
        // Retry asks permission again and does nothing when it is refused.
        auto retry = weakly([retryTerminatingApplication](GatedUpdateDriver& d) {
            if (!d.m_service)
                return;
            d.m_service->requestInstallationPermission([retryTerminatingApplication](bool granted) {
                if (granted)
                    retryTerminatingApplication();
            });
        });
        // The retry button is shown only while the application has not been terminated.
        showStep({QStringLiteral("正在安装更新"), QStringLiteral("Vorlith 将在安装完成后重新打开。"),
                  applicationTerminated ? QString() : QStringLiteral("重试重启"), !applicationTerminated,
                  std::move(retry), QStringLiteral("关闭"), nullptr, UpdateProgress::indeterminate()});
    });
}

void GatedUpdateDriver::showUpdateInstalledAndRelaunched(bool relaunched, OnceCallback<> acknowledgement)
{
    // A dropped step acknowledges anyway, so the caller is not left waiting.
    present(std::nullopt, [acknowledgement] { acknowledgement(); }, [this, relaunched, acknowledgement] {
        showStep({QStringLiteral("更新已安装"),
                  relaunched ? QStringLiteral("Vorlith 已重新打开。") : QStringLiteral("下次打开时将使用新版本。"), {},
                  false, nullptr, QStringLiteral("关闭"), [acknowledgement] { acknowledgement(); },
                  UpdateProgress::hidden()});
    });
}

void GatedUpdateDriver::dismissUpdateInstallation()
{
    // Ends the cycle first, so any parked step is dropped before the window closes and the session
    // ends.
    endCycle();
    if (m_service) {
        m_service->updateWindow().dismiss();
        m_service->finishUpdateSession();
    }
}

void GatedUpdateDriver::showUpdateInFocus()
{
    // Focus is requested only during a cycle.
    if (!m_cycleActive)
        return;
    const QUuid generation = m_generation;
    if (!m_service)
        return;
    // The request is parked under the same generation guard and then resumed at once, so it runs
    // when the service can present.
    m_service->deferredFocus = [self = QPointer(this), generation] {
        if (self && self->m_cycleActive && self->m_generation == generation && self->m_service)
            self->m_service->updateWindow().bringToFront();
    };
    m_service->resumeDeferredPresentation();
}

} // namespace vorlith
