/*
 * Carries pin requests from the status menu, the hot key, the open panel and the service and
 * instance channels through to pins. Each path ends in startImport. It checks the guards, opens a
 * progress toast, and spawns runImport, which hands every image to acceptImage to be pinned at a
 * diagonal step. Three task handles hold the running work: menu preparation, the smart request and
 * the import. canBeginPin refuses while a smart request or an import runs. Every spawned task
 * first waits a turn, then checks a QPointer, because this object may be gone by then. shutdown
 * cancels all three tasks and finishes any open service requests.
 */
#include "app/shell/pinrequests/PinRequestRoad.h"

#include "app/base/Diagnostics.h"
#include "app/editor/EditorDocument.h"
#include "app/output/feedback/FeedbackCoordinator.h"
#include "app/output/feedback/OutputToast.h"
#include "app/shell/instance/InstanceChannel.h"
#include "app/shell/pinrequests/PinImportReport.h"
#include "app/shell/pinrequests/PinRoadHost.h"
#include "core/Async.h"

#include <QPointer>
#include <QTimer>

namespace vorlith {

PinRequestRoad::PinRequestRoad(PinRoadHost& host, Services services, QObject* parent)
    : QObject(parent)
    , m_host(host)
    , m_services(std::move(services))
{
    // The provider's callbacks check the QPointer. Once this object is gone, service imports are
    // refused, and origins get a fresh id with no front application.
    QPointer<PinRequestRoad> self(this);
    m_pinServices = std::make_unique<PinServiceProvider>(
        [self](const QList<QUrl>& urls, const PinOriginContext& origin) -> std::optional<PinServiceProvider::Refusal> {
            if (!self)
                return PinServiceProvider::Refusal{PinServiceProvider::refusedMessage()};
            // The origin's id serves both as the toast's id and as the service request id, so that
            // runImport can finish the matching request.
            return self->startImport(urls, origin, std::nullopt, std::nullopt, origin.id);
        },
        m_services.folderAccess,
        [self] {
            return self ? PinOriginContext::capture(PinTrigger::service, self->m_services.origins)
                        : PinOriginContext{QUuid::createUuid(), PinTrigger::service};
        });
}

PinRequestRoad::~PinRequestRoad()
{
    // Destruction cancels the running work just as an explicit shutdown does.
    shutdown();
}

void PinRequestRoad::shutdown()
{
    m_menuPreparationTask.cancel();
    m_pinRequestTask.cancel();
    m_importTask.cancel();
    // Lets the provider end every service request still open, since their imports were just
    // cancelled.
    if (m_pinServices)
        m_pinServices->finishAllRequests();
}

std::optional<QString> PinRequestRoad::newImageRefusal() const
{
    // A pin restore is checked before busy outputs, so its message wins when both are true.
    if (m_host.pinsRestoringVisibility())
        return restoringMessage();
    if (m_host.outputsBusy())
        return outputBusyMessage();
    return std::nullopt;
}

bool PinRequestRoad::mayStartNewImage()
{
    const std::optional<QString> refusal = newImageRefusal();
    if (refusal)
        m_host.postNotice(*refusal);
    return !refusal;
}

bool PinRequestRoad::canBeginPin() const
{
    // Any one of these blocks a new pin; none of them posts a notice.
    return !m_host.terminationFrozen() && !m_host.hasCaptureTask() && !m_host.hasOverlays() && !hasImportTask()
           && !hasPinRequestTask() && !m_host.presentingAlert() && !m_host.settingsSheetAttached();
}

// --- The status menu -------------------------------------------------------------------------

void PinRequestRoad::showStatusMenu()
{
    // A second click cancels the preparation, and clearing the handle lets the next click start
    // afresh.
    if (m_menuPreparationTask.isRunning()) {
        // A second click while the menu is being prepared: nothing opens.
        m_menuPreparationTask.cancel();
        m_menuPreparationTask = TaskHandle();
        return;
    }
    // canShowStatusMenu can refuse; the menu then does not open and no notice is posted.
    if (!m_host.canShowStatusMenu())
        return;
    // The origin is taken at the click, before any waiting, so it records the application that was
    // in front then.
    const PinOriginContext origin = PinOriginContext::capture(PinTrigger::menu, m_services.origins);
    QPointer<PinRequestRoad> self(this);
    m_menuPreparationTask = TaskHandle::spawn([self, origin](std::stop_token stop) -> QCoro::Task<> {
        auto turn = nextTurn(); // the handle is stored before the body clears it
        co_await turn;
        if (!self)
            co_return;
        auto preparation = self->runMenuPreparation(origin, stop);
        co_await preparation;
    });
}

QCoro::Task<> PinRequestRoad::runMenuPreparation(PinOriginContext origin, std::stop_token stop)
{
    QPointer<PinRequestRoad> self(this);
    const std::shared_ptr<PinRequestCoordinator> pinRequests = m_services.pinRequests;
    auto prepare = pinRequests->prepare(origin, stop);
    PreparedPinRequest prepared = co_await prepare;
    // Cancelled or destroyed while reading: the menu never opens, and the handle is left as it is.
    if (stop.stop_requested() || !self)
        co_return;
    // Cleared before the menu runs, so a later click is no longer taken as cancelling a
    // preparation.
    m_menuPreparationTask = TaskHandle();
    auto invocation = std::make_shared<PinMenuInvocation>(std::move(prepared));
    m_menuInvocation = invocation;
    // Only from here on can pasteAsPin claim the invocation, and only while the menu's loop runs.
    if (invocation->state == PinMenuInvocation::State::prepared)
        invocation->state = PinMenuInvocation::State::tracking;
    Diagnostics::event(QStringLiteral("pin.menu.tracking"));
    // Runs the menu's own loop. The chosen item's action arrives before this returns; what
    // follows runs here and never on the menu's hide signal, which comes first.
    m_host.runStatusMenu();
    // The menu's loop may outlive this object.
    if (!self)
        co_return;
    Diagnostics::event(QStringLiteral("pin.menu.returned"));
    if (invocation->state != PinMenuInvocation::State::claimed)
        invocation->state = PinMenuInvocation::State::cancelled;
    // A newer invocation may have replaced this one; that one is kept.
    if (m_menuInvocation == invocation)
        m_menuInvocation.reset();
}

void PinRequestRoad::pasteAsPin()
{
    // Only one claim succeeds. A second activation, or one made after the menu closed, does
    // nothing.
    if (!m_menuInvocation || m_menuInvocation->state != PinMenuInvocation::State::tracking)
        return;
    m_menuInvocation->state = PinMenuInvocation::State::claimed;
    // Acted on once the menu's loop has returned.
    QTimer::singleShot(0, this, [this, invocation = m_menuInvocation] { beginSmartPin(invocation->request); });
}

// --- Smart requests --------------------------------------------------------------------------

void PinRequestRoad::beginSmartPin(std::optional<PreparedPinRequest> prepared)
{
    // The menu path passes its prepared request; `pressedNow` only matters when no request is
    // prepared.
    startSmartPin(std::move(prepared), true);
}

void PinRequestRoad::beginHeldSmartPin()
{
    // A held hot key: there is no prepared request and no fresh press, so the shortcut protection
    // is skipped.
    startSmartPin(std::nullopt, false);
}

void PinRequestRoad::startSmartPin(std::optional<PreparedPinRequest> prepared, bool pressedNow)
{
    // The hot key while a field of ours takes typing, or a gesture or edit runs: a key meant
    // for that.
    if (!prepared && pressedNow && m_host.protectsGlobalPinShortcut())
        return;
    // mayStartNewImage posts its own notice when it refuses.
    if (!mayStartNewImage())
        return;
    if (!canBeginPin()) {
        // Files another start handed over (or the open panel chose) are being pinned: a hot key
        // pressed meanwhile is refused, and says so, rather than vanish.
        if (!prepared && hasImportTask() && !m_host.terminationFrozen())
            m_host.postNotice(importerBusyMessage());
        return;
    }
    // If the pins cannot be settled, the request ends silently.
    if (!m_host.settlePinsForCapture())
        return;
    // A menu request keeps the origin from when the menu opened; a hot-key request captures one
    // now.
    const PinOriginContext origin =
        prepared ? prepared->origin : PinOriginContext::capture(PinTrigger::shortcut, m_services.origins);

    OutputToast& toast = m_host.generalToast();
    QPointer<PinRequestRoad> self(this);
    // The toast's cancel action cancels the smart request. begin refuses when the toast cannot be
    // shown, and then nothing is spawned.
    const bool begun = toast.coordinator->begin(origin.id, toast.owner, origin.mouseLocation, readingMessage(), [self] {
        if (self)
            self->m_pinRequestTask.cancel();
    });
    if (!begun) {
        m_host.postNotice(toastRefusedMessage());
        return;
    }
    // The same id is passed to beginImport as the feedback id, so the import takes over this
    // reading toast.
    toast.current = origin.id;
    m_pinRequestTask = TaskHandle::spawn([self, origin, prepared](std::stop_token stop) -> QCoro::Task<> {
        auto turn = nextTurn();
        co_await turn;
        if (!self)
            co_return;
        auto request = self->runSmartPin(origin, prepared, stop);
        co_await request;
    });
    m_host.refreshAfterChange();
}

QCoro::Task<> PinRequestRoad::runSmartPin(PinOriginContext origin, std::optional<PreparedPinRequest> prepared,
                                          std::stop_token stop)
{
    QPointer<PinRequestRoad> self(this);
    const std::shared_ptr<PinRequestCoordinator> pinRequests = m_services.pinRequests;
    // A hot-key request reads the selection here, inside the task, while the reading toast shows.
    if (!prepared) {
        auto prepare = pinRequests->prepare(origin, stop);
        PreparedPinRequest request = co_await prepare;
        prepared = std::move(request);
        if (!self)
            co_return;
        // On a cancel, the toast is removed and the handle cleared.
        if (stop.stop_requested()) {
            endSmartPinCancelled(origin.id);
            co_return;
        }
    }
    auto resolve = pinRequests->resolve(*prepared, stop);
    const PinRequestCoordinator::Resolution resolution = co_await resolve;
    if (!self)
        co_return;
    if (stop.stop_requested()) {
        endSmartPinCancelled(origin.id);
        co_return;
    }
    // Cleared before beginImport, whose guards refuse while hasPinRequestTask reports a running
    // request.
    m_pinRequestTask = TaskHandle();
    switch (resolution.kind()) {
    case PinRequestCoordinator::Resolution::Kind::files:
        // The window centre, when there is one, becomes the anchor for the first pin.
        beginImport(resolution.urls(), origin, resolution.anchor(), origin.id, std::nullopt);
        break;
    case PinRequestCoordinator::Resolution::Kind::clipboard:
        beginImport(std::nullopt, origin, std::nullopt, origin.id, std::nullopt);
        break;
    case PinRequestCoordinator::Resolution::Kind::message:
        // A message turns the reading toast into a failure toast with that text.
        failToast(origin.id, resolution.text());
        break;
    }
    if (self)
        m_host.refreshAfterChange();
}

void PinRequestRoad::endSmartPinCancelled(const QUuid& toastID)
{
    // Removes the reading toast, clears the handle, and refreshes the host.
    m_host.generalToast().coordinator->remove(toastID);
    m_pinRequestTask = TaskHandle();
    m_host.refreshAfterChange();
}

// --- The open panel --------------------------------------------------------------------------

void PinRequestRoad::openAsPin()
{
    // The same guards as the hot key; each refusal ends silently, apart from mayStartNewImage's
    // notice.
    if (!mayStartNewImage() || !canBeginPin() || !m_host.settlePinsForCapture())
        return;
    const PinOriginContext origin = PinOriginContext::capture(PinTrigger::openImage, m_services.origins);
    // While the panel shows, presentingAlert blocks canBeginPin and togglePins. The callback
    // clears it again.
    m_host.setPresentingAlert(true);
    m_host.updateShortcutAvailability();
    QPointer<PinRequestRoad> self(this);
    m_host.presentOpenPanel([self, origin](std::optional<QList<QUrl>> urls) {
        if (!self)
            return;
        self->m_host.setPresentingAlert(false);
        self->m_host.refreshAfterChange();
        // A cancelled panel ends here, with nothing imported.
        if (!urls || urls->isEmpty())
            return;
        // The panel ran without blocking: beginImport checks the guards again.
        self->beginImport(*urls, origin, std::nullopt, std::nullopt, std::nullopt);
    });
}

// --- Imports ---------------------------------------------------------------------------------

bool PinRequestRoad::beginImport(std::optional<QList<QUrl>> urls, std::optional<PinOriginContext> origin,
                                 std::optional<Point> near, std::optional<QUuid> feedbackID,
                                 std::optional<QUuid> serviceRequest)
{
    // True when the import started. Any refusal is dropped, since it was posted already or its
    // guard stays silent.
    return !startImport(std::move(urls), std::move(origin), near, feedbackID, serviceRequest);
}

std::optional<PinServiceProvider::Refusal> PinRequestRoad::startImport(
    std::optional<QList<QUrl>> urls, std::optional<PinOriginContext> origin, std::optional<Point> near,
    std::optional<QUuid> feedbackID, std::optional<QUuid> serviceRequest)
{
    using Refusal = PinServiceProvider::Refusal;
    OutputToast& toast = m_host.generalToast();
    std::optional<Refusal> refusal;
    // Busy refusals are posted and marked as shown. A refusal by a guard is posted nowhere and is
    // not marked shown.
    if (const std::optional<QString> busy = newImageRefusal()) {
        m_host.postNotice(*busy);
        refusal = Refusal{*busy, true};
    } else if (!canBeginPin() || !m_host.settlePinsForCapture()) {
        refusal = Refusal{PinServiceProvider::refusedMessage()}; // the guards refuse silently
    }
    if (refusal) {
        // A refused import removes the toast it was meant to take over, so the toast does not
        // linger.
        if (feedbackID)
            toast.coordinator->remove(*feedbackID);
        return refusal;
    }
    // Callers that pass no origin get one captured now, marked as an open-image trigger.
    const PinOriginContext requestOrigin =
        origin ? *origin : PinOriginContext::capture(PinTrigger::openImage, m_services.origins);
    // A smart request passes its origin id, so its own toast is reused. A service request or the
    // open panel passes none, so the origin's id is used.
    const QUuid toastID = feedbackID.value_or(requestOrigin.id);
    // The first pin goes at the given point, else at the pointer.
    const Point anchor = near.value_or(requestOrigin.mouseLocation);

    QPointer<PinRequestRoad> self(this);
    // The toast's cancel action stops the import task.
    const bool begun = toast.coordinator->begin(toastID, toast.owner, anchor, pinningMessage(), [self] {
        if (self)
            self->m_importTask.cancel();
    });
    if (!begun) {
        m_host.postNotice(toastRefusedMessage());
        // Marked as shown, since the notice was just posted.
        return Refusal{toastRefusedMessage(), true};
    }
    toast.current = toastID;
    toast.adoptOrigin(toastID, anchor);
    m_host.refreshResources();
    // Replaced on every import, so only the current road's import refreshes the host's resources.
    m_services.importer->onAccepted = [self] {
        if (self)
            self->m_host.refreshResources();
    };
    m_importTask = TaskHandle::spawn([self, urls, anchor, toastID, serviceRequest](std::stop_token stop) -> QCoro::Task<> {
        auto turn = nextTurn();
        co_await turn;
        if (!self)
            co_return;
        auto import = self->runImport(urls, anchor, toastID, serviceRequest, stop);
        co_await import;
    });
    // Shortcuts are updated now that an import is running.
    m_host.updateShortcutAvailability();
    return std::nullopt;
}

QCoro::Task<> PinRequestRoad::runImport(std::optional<QList<QUrl>> urls, Point anchor, QUuid toastID,
                                        std::optional<QUuid> serviceRequest, std::stop_token stop)
{
    QPointer<PinRequestRoad> self(this);
    const std::shared_ptr<ImageImportService> importer = m_services.importer;
    auto batch = std::make_shared<Batch>();
    // The batch is shared between this accept callback and the coroutine. Once this object is
    // gone, every image is refused.
    ImageImportService::Accept accept = [self, anchor, batch](const ImageImportService::ImportedImage& image) {
        return self && self->acceptImage(image, anchor, *batch);
    };
    ImageImportService::Result result;
    if (urls) {
        auto batch = importer->openBatch(*urls, accept, stop);
        result = co_await batch;
    } else {
        auto batch = importer->pasteBatch(m_services.pasteboard, accept, stop);
        result = co_await batch;
    }
    if (!self)
        co_return; // the result's destructor ends its reservation
    // Cleared before finishImport and the refresh, so the host sees no import still running.
    m_importTask = TaskHandle();
    m_host.refreshAfterChange();
    finishImport(result, toastID);
    // The service request is finished only after the toast shows its outcome.
    if (serviceRequest)
        m_pinServices->finishRequest(*serviceRequest);
}

bool PinRequestRoad::acceptImage(const ImageImportService::ImportedImage& image, const Point& anchor, Batch& batch)
{
    // No pin is made while termination is frozen or once the pin limit is reached.
    if (m_host.terminationFrozen() || m_host.pinCount() >= m_host.pinLimit())
        return false;
    const QUuid id = QUuid::createUuid();
    const Size size = image.source.geometry.size;
    // The session covers the whole image and is committed before the document is built.
    EditorSession session(id, Rect{0, 0, size.width, size.height}, image.origin);
    session.commit();
    auto document = std::make_shared<EditorDocument>(image.source, m_host.makeSaveDraft(), std::move(session));
    // The flag is true only while addPin and registerDocument run for this image.
    m_isRegisteringImportedImage = true;
    // y down: each further image sits one step right and one step lower.
    const double step = batchStep * double(batch.pinned.size());
    const Point point{anchor.x + step, anchor.y + step};
    // addPin is given the ids pinned so far in this batch. Only a pin it actually added is
    // recorded and registered.
    const bool added = m_host.addPin(document, point, batch.pinned);
    if (added) {
        batch.pinned.push_back(document->id());
        m_host.registerDocument(document);
    }
    m_isRegisteringImportedImage = false;
    return added;
}

void PinRequestRoad::finishImport(const ImageImportService::Result& result, const QUuid& requestID)
{
    using Kind = ImageImportService::BatchStatus::Kind;
    const PinImportReport report = PinImportReport::of(*result);
    FeedbackCoordinator& toasts = *m_host.generalToast().coordinator;
    // With no issues, the metadata is released at once. A busy importer becomes a failure, a
    // cancel removes the toast, and any other status shows success.
    if (report.issues == 0) {
        result->releaseMetadata();
        switch (result->status.kind()) {
        case Kind::busy:
            failToast(requestID, importerBusyMessage());
            break;
        case Kind::cancelled:
            toasts.remove(requestID);
            break;
        default:
            toasts.success(requestID, report.successMessage, false);
            break;
        }
        return;
    }
    // The bookkeeping stays reserved while the details can still be read.
    if (!failToast(requestID, report.issueMessage, report.details, [result] { result->releaseMetadata(); }))
        result->releaseMetadata();
}

bool PinRequestRoad::failToast(const QUuid& id, const QString& message, const std::optional<QString>& details,
                               std::function<void()> onRemoval)
{
    // Returns whether the failure toast was shown. `onRemoval` runs when that toast goes away.
    return m_host.generalToast().coordinator->failure(id, message, details, {}, {}, std::move(onRemoval));
}

std::function<QJsonObject(const QJsonObject&)> PinRequestRoad::pinRequestHandler()
{
    // Answers instance pin requests directly, without holding them. A malformed file list is
    // logged before it is refused.
    return [self = QPointer<PinRequestRoad>(this)](const QJsonObject& request) {
        if (!self)
            return InstanceChannel::refused(PinServiceProvider::refusedMessage());
        const InstanceChannel::PinFiles files = InstanceChannel::pinFiles(request);
        if (files.refusal) {
            Diagnostics::event(QStringLiteral("instance.request.refused reason=files"));
            return InstanceChannel::refused(*files.refusal);
        }
        const std::optional<PinServiceProvider::Refusal> refusal = self->m_pinServices->pinSelectedImages(files.entries);
        if (!refusal)
            return InstanceChannel::accepted();
        // A refusal already shown to the user is not posted again.
        if (!refusal->shown)
            self->m_host.postNotice(refusal->message);
        return InstanceChannel::refused(refusal->message);
    };
}

void PinRequestRoad::togglePins()
{
    // Showing or hiding the pins is refused while termination is frozen, or while an overlay, a
    // capture or an alert is present. A running import does not block it.
    if (m_host.terminationFrozen() || m_host.hasOverlays() || m_host.hasCaptureTask() || m_host.presentingAlert())
        return;
    m_host.togglePinVisibility();
}

QString PinRequestRoad::readingMessage() { return QStringLiteral("正在读取图片…"); }
QString PinRequestRoad::pinningMessage() { return QStringLiteral("正在置顶图片…"); }
QString PinRequestRoad::toastRefusedMessage() { return QStringLiteral("请先关闭或处理已有错误提示，再置顶图片。"); }
QString PinRequestRoad::restoringMessage() { return QStringLiteral("正在恢复置顶图片内容，请稍后再试。"); }
QString PinRequestRoad::outputBusyMessage() { return QStringLiteral("另一张图片正在输出，请先完成或取消当前输出。"); }
QString PinRequestRoad::importerBusyMessage() { return QStringLiteral("正在处理另一批图片，请稍后再试。"); }

} // namespace vorlith
