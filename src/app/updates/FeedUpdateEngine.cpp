/*
 * Runs one update check at a time, through the phases idle, fetching and answering and back to
 * idle. runCheck() increments m_check and starts a fetch. Every callback carries its check number
 * and is ignored once a newer check has begun or the phase has moved on. fetched() passes results
 * to fail() or answer(), which show them through the GatedUpdateDriver. The replies are wrapped by
 * endingAnswer(), so finishCycle() runs once the user answers or every copy is dropped. The
 * single-shot m_schedule starts background checks; start() must succeed before any check can run.
 */
#include "app/updates/FeedUpdateEngine.h"

#include "app/base/ApplicationVersionInfo.h"
#include "app/base/BundleInfo.h"
#include "app/base/Diagnostics.h"
#include "app/updates/AppcastFeed.h"
#include "app/updates/FeedTransportModule.h"
#include "app/updates/GatedUpdateDriver.h"
#include "app/updates/UpdateService.h"

#include <memory>

namespace vorlith {

FeedUpdateEngine::FeedUpdateEngine(const QVariantMap& bundle, UpdateService& service)
    : FeedUpdateEngine(bundle, service, Options())
{
}

FeedUpdateEngine::FeedUpdateEngine(const QVariantMap& bundle, UpdateService& service, Options options)
    : m_bundle(bundle),
      m_options(std::move(options)),
      m_versionText(ApplicationVersionInfo::fromBundle(bundle).version),
      m_runningVersion(ReleaseVersion::parse(m_versionText)),
      m_driver(std::make_unique<GatedUpdateDriver>(bundle, &service)),
      m_delegate(&service, m_driver.get())
{
    // An empty feed URL in the options falls back to the bundle's.
    if (m_options.feedURL.isEmpty())
        m_options.feedURL = QUrl(bundle.value(QString::fromLatin1(BundleInfo::feedURLKey)).toString());
    m_schedule.setSingleShot(true);
    connect(&m_schedule, &QTimer::timeout, this, [this] {
        // A timeout while a check is already running does nothing; that check's finishCycle()
        // schedules the next one.
        if (m_phase == Phase::idle)
            runCheck(UpdateEngineDelegate::CheckKind::background);
    });
}

FeedUpdateEngine::~FeedUpdateEngine()
{
    stopFetch();
}

bool FeedUpdateEngine::canCheckForUpdates() const
{
    // Until start() succeeds, no check can run.
    if (!m_started)
        return false;
    switch (m_phase) {
    case Phase::idle:
        return true;
    case Phase::fetching:
        // A silent background fetch gives way to the user's check.
        return !m_userCheck;
    case Phase::answering:
        // A step whose answer can no longer come (its cycle was ended elsewhere) holds nothing.
        return !m_driver->cycleActive();
    }
    return false;
}

void FeedUpdateEngine::start()
{
    // The module is loaded once; a later start() reuses the transport.
    if (!m_options.transport)
        m_options.transport = FeedTransportModule::load(FeedTransportModule::defaultFolders(), m_options.systemProxy);
    // Each failure throws before m_started is set, so the engine stays unable to check and start()
    // can be called again.
    if (!m_options.transport)
        throw UpdateError(QStringLiteral("找不到更新检查组件（%1），请重新安装 Vorlith。")
                              .arg(QLatin1String(FeedTransportModule::fileName)));
    if (!m_options.transport->supportsTls())
        throw UpdateError(QStringLiteral("系统缺少安全连接（TLS）支持，暂时无法检查更新。"));
    if (!m_runningVersion)
        throw UpdateError(QStringLiteral("当前版本号“%1”无法识别，暂时无法检查更新。").arg(m_versionText));
    // A second start() after success does not schedule a second timer.
    if (m_started)
        return;
    m_started = true;
    if (m_automatic)
        scheduleNext(m_options.firstCheckDelay);
}

void FeedUpdateEngine::setAutomaticallyChecksForUpdates(bool enabled)
{
    // Only a change from off to on restarts the first-check delay; setting on again while it is
    // already on leaves the timer alone.
    const bool switchedOn = enabled && !m_automatic;
    m_automatic = enabled;
    if (!m_started)
        return;
    // Switching off stops the waiting check but lets a running one finish.
    if (!enabled)
        m_schedule.stop();
    else if (switchedOn && m_phase == Phase::idle)
        scheduleNext(m_options.firstCheckDelay);
}

void FeedUpdateEngine::checkForUpdates()
{
    if (!canCheckForUpdates())
        return;
    runCheck(UpdateEngineDelegate::CheckKind::userInitiated);
}

void FeedUpdateEngine::scheduleNext(std::chrono::milliseconds delay)
{
    // The timer only ever runs while automatic checks are on and the engine is started.
    if (m_automatic && m_started)
        m_schedule.start(delay);
    else
        m_schedule.stop();
}

void FeedUpdateEngine::stopFetch()
{
    if (!m_fetch)
        return;
    // Never called from inside the fetch's own callback (fetched() lets it go later).
    m_fetch->abort();
    // It is deleted at once here; inside its callback, fetched() uses deleteLater() instead.
    delete m_fetch;
    m_fetch = nullptr;
}

void FeedUpdateEngine::runCheck(UpdateEngineDelegate::CheckKind kind)
{
    // A background fetch the user overtakes is dropped silently and begins again as theirs.
    stopFetch();
    m_schedule.stop();
    // Each check gets a new number; closures of earlier checks compare unequal and do nothing.
    const quint64 check = ++m_check;
    m_userCheck = kind == UpdateEngineDelegate::CheckKind::userInitiated;
    m_phase = Phase::fetching;
    m_delegate.mayPerformUpdateCheck(kind);
    if (m_userCheck) {
        // The cancellation holds the engine weakly and only acts if this is still the current
        // check.
        m_driver->showUserInitiatedUpdateCheck(OnceCallback<>([self = QPointer(this), check] {
            if (self)
                self->cancelled(check);
        }));
        // If a newer check began while the driver call ran, this one is stale and starts no fetch.
        if (check != m_check)
            return;
    }
    const QString userAgent = QStringLiteral("Vorlith/") + m_versionText;
    m_fetch = m_options.transport->fetch(m_options.feedURL, userAgent, m_options.limits,
                                         [self = QPointer(this), check](FeedTransport::Result result) {
                                             if (self)
                                                 self->fetched(check, std::move(result));
                                         });
}

void FeedUpdateEngine::cancelled(quint64 check)
{
    // A cancel after the result has arrived, or for an old check, is ignored.
    if (check != m_check || m_phase != Phase::fetching)
        return;
    // The driver has already ended the cycle and the session; nothing more is shown.
    stopFetch();
    // A cancelled check waits a full interval, not the first-check delay.
    m_phase = Phase::idle;
    scheduleNext(m_options.checkInterval);
}

void FeedUpdateEngine::fetched(quint64 check, FeedTransport::Result result)
{
    if (check != m_check || m_phase != Phase::fetching)
        return;
    // fetched() runs inside the request's own callback, so the request cannot be deleted here
    // directly.
    if (m_fetch) {
        m_fetch->deleteLater();
        m_fetch = nullptr;
    }
    if (const auto* failure = std::get_if<FeedFailure>(&result))
        fail(check, *failure);
    else
        answer(check, std::get<QByteArray>(result));
}

// Notices an answer dropped unanswered: its destructor runs when the last copy goes.
struct FeedUpdateEngine::AnswerWatch {
    QPointer<FeedUpdateEngine> engine;
    std::function<void()> onDropped;
    bool answered = false;
    // The destructor runs when the last copy of the answer callback goes, whoever drops it.
    ~AnswerWatch()
    {
        // The end is posted to a later turn with the engine as context, so it never runs inside
        // the code that dropped the callback, and it is skipped if the engine is gone.
        if (!answered && engine)
            QTimer::singleShot(0, engine.data(), std::move(onDropped));
    }
};

template<class... Args>
OnceCallback<Args...> FeedUpdateEngine::endingAnswer(quint64 check, const std::optional<UpdateError>& error)
{
    // All copies of the returned callback share one watch, so its destructor marks the end of the
    // last copy.
    auto watch = std::make_shared<AnswerWatch>();
    watch->engine = this;
    watch->onDropped = [self = QPointer(this), check, error] {
        if (self)
            self->finishCycle(check, error);
    };
    // Calling the callback marks it answered, so the later destruction does not end the cycle a
    // second time; finishCycle() also ignores repeats.
    return OnceCallback<Args...>([watch, check, error](Args...) {
        watch->answered = true;
        if (watch->engine)
            watch->engine->finishCycle(check, error);
    });
}

void FeedUpdateEngine::fail(quint64 check, const FeedFailure& failure)
{
    Diagnostics::event(QStringLiteral("update.check.failed=") + failure.logCode());
    const UpdateError error(failure.description());
    // A background failure is logged and ends the cycle without any window.
    if (!m_userCheck) {
        finishCycle(check, error);
        return;
    }
    // The phase moves to answering before the driver shows the error, so canCheckForUpdates() then
    // depends on whether the driver's cycle is still active.
    m_phase = Phase::answering;
    m_driver->showUpdaterError(error, endingAnswer<>(check, error));
}

void FeedUpdateEngine::answer(quint64 check, const QByteArray& feed)
{
    const std::optional<std::vector<AppcastFeed::Item>> items = AppcastFeed::parse(feed);
    if (!items) {
        // A feed that does not parse is reported as a malformed failure, through the same path as
        // a network failure.
        fail(check, FeedFailure{FeedFailure::Kind::malformed});
        return;
    }
    m_phase = Phase::answering;
    // Only an item newer than the running version is offered.
    if (const std::optional<AppcastItem> item = AppcastFeed::newestAbove(*items, *m_runningVersion)) {
        // Every answer ends the offer: skipping and dismissing alike, and "查看详情" opens
        // the page itself.
        m_driver->showUpdateFound(*item, UserUpdateState{}, endingAnswer<UserUpdateChoice>(check));
        return;
    }
    // The not-found message names the running version; the driver shows it only for a user's
    // check.
    m_driver->showUpdateNotFound(UpdateError(QStringLiteral("当前版本 %1 已是最新版本。").arg(m_versionText)),
                                 endingAnswer<>(check));
}

void FeedUpdateEngine::finishCycle(quint64 check, const std::optional<UpdateError>& error)
{
    // Repeated ends, or an end for a superseded check, do nothing.
    if (check != m_check || m_phase == Phase::idle)
        return;
    m_phase = Phase::idle;
    // The window is dismissed and the session ended before the delegate learns that the cycle is
    // over.
    m_driver->dismissUpdateInstallation();
    m_delegate.didFinishUpdateCycle(error);
    // Every finished cycle, successful or not, waits a full interval before the next background
    // check.
    scheduleNext(m_options.checkInterval);
}

} // namespace vorlith
