/*
 * Assembles the coordinator and holds its shared steps. The constructor builds the collaborators
 * in dependency order, installs the default environment callbacks, then the pins (wrapped in
 * `WorkspacePins` only when the services give none but give a pin environment), the pin request
 * road and the held requests. The lazy accessors each build their collaborator on first call and
 * keep it. Most callbacks capture a `QPointer` and do nothing once the coordinator is gone.
 * `refreshAfterChange` is the step every change ends in, and `showError` runs the one modal alert
 * with the hot keys suspended, then hands the focus back.
 */
#include "app/shell/coordinator/AppCoordinator.h"

#include "app/base/ApplicationVersionInfo.h"
#include "app/base/Diagnostics.h"
#include "app/base/ImageResourceStore.h"
#include "app/base/NoticePresenter.h"
#include "app/base/ScreenLookup.h"
#include "app/capture/CaptureService.h"
#include "app/capture/UtilityWindowCaptureLease.h"
#include "app/editor/CaptureOverlaySet.h"
#include "app/editor/CaptureOverlayWindow.h"
#include "app/editor/EditorHostView.h"
#include "app/import/ImageImportService.h"
#include "app/output/FileDialogSavePanel.h"
#include "app/output/OutputService.h"
#include "app/output/feedback/FeedbackCoordinator.h"
#include "app/output/feedback/OutputToast.h"
#include "app/pins/PinWorkspace.h"
#include "app/settings/SettingsWindowController.h"
#include "app/shell/coordinator/AboutWindowController.h"
#include "app/shell/coordinator/HeldRequests.h"
#include "app/shell/coordinator/WarmStart.h"
#include "app/shell/coordinator/WorkspacePins.h"
#include "app/shell/pinrequests/FileManagerSelectionReader.h"
#include "app/shell/pinrequests/ImageOpenPanel.h"
#include "app/shell/pinrequests/PinRequestCoordinator.h"
#include "app/shell/pinrequests/PinRequestRoad.h"
#include "app/updates/UpdateService.h"
#include "platform/AlertPresenter.h"
#include "platform/ApplicationFocus.h"
#include "platform/FloatingWindows.h"
#include "platform/Pasteboard.h"
#include "platform/StatusItemHost.h"

#include <QCursor>
#include <QGuiApplication>
#include <QMenu>

namespace vorlith {

AppCoordinator::AppCoordinator(CoordinatorServices services, QObject* parent)
    : QObject(parent),
      m_services(std::move(services)),
      m_captureService(std::make_shared<CaptureService>(m_services.capturePlatform)),
      m_outputs(std::make_shared<OutputCoordinator>()),
      m_pins(m_services.pins),
      m_recoveryStore(std::make_unique<RecoveryStore>())
{
    // The collaborators in the order the program depends on them: hot keys, then the
    // settings (read at once; a load error waits for launch to report it), then the side
    // effects, then the budget.
    m_shortcut = std::make_unique<ShortcutService>(m_services.hotKeys);
    m_settings = std::make_unique<SettingsStore>(m_services.settingsFile, m_services.writeSettings,
                                                 m_services.folderAccess);
    // The environment's callbacks read `m_resources` only when they are called, so they can be
    // installed before the store below exists.
    installDefaultEnvironment();
    m_resources = std::make_shared<ImageResourceStore>(m_services.memoryLimit);
    // Otherwise `m_pins` stays what the services gave, possibly null, which is why every pin
    // accessor in this file checks it.
    if (!m_pins && m_services.pinEnvironment) {
        QPointer<AppCoordinator> self(this);
        // A copy, so `keptClear` can be filled in without touching the services' own environment.
        PinEnvironment pinEnvironment = *m_services.pinEnvironment;
        // New pins leave the tray icon free: the menu's pins come up beside it.
        if (!pinEnvironment.keptClear && m_services.statusItem)
            pinEnvironment.keptClear = [icon = std::weak_ptr<StatusItemHost>(m_services.statusItem)]() -> std::optional<Rect> {
                // The closure holds the tray host weakly: it does not keep it alive, and once the
                // host is gone nothing is kept clear.
                const std::shared_ptr<StatusItemHost> item = icon.lock();
                const std::optional<QRect> place = item ? item->iconGeometry() : std::nullopt;
                // No icon geometry (or no host) gives nullopt; otherwise the Qt rect is converted
                // to the program's `Rect`.
                return place ? std::optional<Rect>(toRect(QRectF(*place))) : std::nullopt;
            };
        m_pins = std::make_shared<WorkspacePins>(
            std::make_shared<PinWorkspace>(std::move(pinEnvironment)),
            [self](std::shared_ptr<EditorDocument> document) -> EditorHostView* {
                // After the coordinator is destroyed a host is still made, but with no output
                // service, output coordinator or feedback.
                if (!self)
                    return new EditorHostView(std::move(document), true);
                return self->makePinHost(std::move(document));
            });
    }
    makePinRoad();
    // `this` is captured raw; the destructor resets `m_heldRequests` first, before anything this
    // predicate reads.
    m_heldRequests = std::make_unique<HeldRequests>([this] { return keepsHeldRequestsWaiting(); });
    observeSessionEnd();
}

void AppCoordinator::makePinRoad()
{
    // The toast environment's screen lookup when the services give one, otherwise the system
    // lookup; `feedbackCoordinator` makes the same choice.
    const ScreenLookup screens =
        m_services.toasts ? m_services.toasts->screens : ScreenLookup::system(m_services.capturePlatform);
    // Without an injected pointer source, the Qt cursor position in global coordinates.
    std::function<Point()> pointer = m_services.pointer ? m_services.pointer : [] {
        const QPoint at = QCursor::pos();
        return Point{double(at.x()), double(at.y())};
    };
    auto reader = std::make_shared<FileManagerSelectionReader>(
        m_services.fileManager, FileManagerSelectionReader::focusIdentity(m_services.applicationFocus),
        [] { return !QGuiApplication::screens().isEmpty(); });
    // The road calls back into this coordinator through its `PinRoadHost` side.
    m_pinRoad = std::make_unique<PinRequestRoad>(
        *this, PinRequestRoad::Services{std::make_shared<ImageImportService>(m_resources, m_services.folderAccess),
                                        m_services.pasteboard, std::make_shared<PinRequestCoordinator>(reader),
                                        PinOriginEnvironment{m_services.applicationFocus, pointer, screens},
                                        m_services.folderAccess});
}

EditorHostView* AppCoordinator::makePinHost(std::shared_ptr<EditorDocument> document)
{
    // Each pin host gets its own output service but shares `m_outputs` and the feedback
    // coordinator with every other host.
    std::shared_ptr<OutputService> output = environment.makeOutput();
    // Called only so that `m_feedbackCoordinator` exists before it is passed on.
    feedbackCoordinator();
    return new EditorHostView(std::move(document), true, output, m_outputs, m_feedbackCoordinator);
}

AppCoordinator::~AppCoordinator()
{
    // Nothing held is carried out by a program on its way out.
    m_heldRequests.reset();
    // The road's tasks and file access end before what they call into goes.
    m_pinRoad.reset();
    m_warmStart.reset(); // before the overlay windows it prepares
    // Callbacks into a coordinator being destroyed must not run.
    if (m_resources)
        m_resources->onReclaimCaches = {};
    // An empty callback set drops every pin callback that `configurePins` installed.
    if (m_pins)
        m_pins->connect({});
    if (m_settingsWindow) {
        m_settingsWindow->onSaved = {};
        m_settingsWindow->onClosed = {};
        m_settingsWindow->onSheetChanged = {};
    }
    // `m_shortcut` is made in the constructor, so no null check is needed here.
    m_shortcut->onActionPressed = {};
    m_shortcut->onResumeFailure = {};
    if (m_services.statusItem)
        m_services.statusItem->onActivated = {};
    if (m_services.applicationFocus)
        m_services.applicationFocus->onChanged = {};
    // The three menus are raw pointers owned by the coordinator; deleting a null one is a no-op.
    delete m_statusMenu;
    delete m_applicationMenu;
    delete m_editingMenu;
    m_settingsWindow.reset(); // holds references to the updater and the store
    m_notices.reset();
    // The updater goes after the settings window, which keeps a pointer to it.
    m_updater.reset();
}

void AppCoordinator::installDefaultEnvironment()
{
    QPointer<AppCoordinator> self(this);
    std::shared_ptr<ApplicationFocus> focus = m_services.applicationFocus;
    // Without a focus service no front application is known.
    environment.frontApplication = [focus]() -> std::optional<FrontApplication> {
        if (!focus)
            return std::nullopt;
        // Ours included: a capture asks whether the focus was in one of our windows.
        return focus->frontApplication();
    };
    environment.restoreApplication = [focus](const std::optional<FrontApplication>& application) {
        if (focus && application)
            focus->restore(*application);
    };
    // Dereferences `self` after only an assertion, so it must not be called after the coordinator
    // is gone. Each call makes a new output service whose save panels have no parent and are shown
    // through the window kit.
    environment.makeOutput = [self]() {
        Q_ASSERT(self);
        auto output = std::make_shared<OutputService>(self->m_services.pasteboard);
        output->setResources(self->m_resources);
        output->setFolderAccess(self->m_services.folderAccess);
        std::shared_ptr<FloatingWindows> windows = self->m_services.floatingWindows;
        output->setSavePanelFactory([windows] { return new FileDialogSavePanel(nullptr, windows); });
        return output;
    };
    // There is no system pane to send the user to on X11: every error has the one button.
    environment.showError = [self](const QString& message, const QString& detail, bool) {
        if (!self || !self->m_services.alerts)
            return false;
        self->m_services.alerts->run({.message = message,
                                      .informativeText = detail,
                                      .buttons = {QStringLiteral("知道了")},
                                      .escapeButton = 0,
                                      .unasked = self->m_launchAlertsUnasked});
        // Always false, so `showError` always restores the earlier front application afterwards.
        return false;
    };
    environment.discardAfterRecoveryFailure = [self](const QString& message) {
        if (!self || !self->m_services.alerts)
            return false;
        // Escape goes back to the editor: discarding is only ever chosen.
        const int answer = self->m_services.alerts->run(
            {.message = QStringLiteral("暂时无法保留最近截图"),
             .informativeText = message + QStringLiteral("\n当前截图仍在编辑器中，你可以返回后复制、保存，或明确丢弃。"),
             .buttons = {QStringLiteral("返回编辑"), QStringLiteral("丢弃并退出")},
             .escapeButton = 0});
        // True only for "丢弃并退出"; Escape and the first button both return to the editor.
        return answer == Alert::secondButton;
    };
}

void AppCoordinator::configurePins()
{
    QPointer<AppCoordinator> self(this);
    if (m_pins) {
        CoordinatorPins::Callbacks callbacks;
        callbacks.onChanged = [self] {
            if (self)
                self->refreshAfterChange();
        };
        callbacks.onDisplayFailure = [self](const QString& message) {
            if (self)
                self->postNotice(message);
        };
        callbacks.onClosed = [self](const QUuid& documentID) {
            if (!self)
                return;
            // The closed pin's document leaves the registry before the refresh, so the refresh no
            // longer sees it.
            self->m_documents.remove(documentID);
            self->refreshAfterChange();
        };
        callbacks.onOutputSuccess = [self](const QString& message) {
            if (self && self->environment.toast)
                self->environment.toast(message);
        };
        m_pins->connect(std::move(callbacks));
    }
    // Installed even without pins, because `m_resources` is always made in the constructor.
    m_resources->onReclaimCaches = [self] {
        if (self)
            self->reclaimCaches();
    };
}

FeedbackCoordinator& AppCoordinator::feedbackCoordinator()
{
    // The services' toast environment when given; otherwise one built from the window kit, the
    // system screen lookup and the standard timing.
    if (!m_feedbackCoordinator)
        m_feedbackCoordinator = std::make_shared<FeedbackCoordinator>(
            m_resources, m_services.toasts ? *m_services.toasts
                                           : ToastEnvironment{m_services.floatingWindows,
                                                              ScreenLookup::system(m_services.capturePlatform),
                                                              ToastEnvironment::standardTiming()});
    return *m_feedbackCoordinator;
}

OutputToast& AppCoordinator::generalToast()
{
    // The toast is built on the feedback coordinator, so that coordinator is made first.
    if (!m_generalToast) {
        feedbackCoordinator();
        m_generalToast = std::make_unique<OutputToast>(m_feedbackCoordinator);
    }
    return *m_generalToast;
}

UpdateService& AppCoordinator::updater()
{
    if (!m_updater) {
        QPointer<AppCoordinator> self(this);
        // The update service asks here whether it may present itself, asks the termination gate
        // for an install (answering false once the coordinator is gone), and gives back the
        // freeze.
        m_updater = std::make_unique<UpdateService>(
            *m_settings, m_services.bundle, [self] { return self && self->canPresentUpdate(); },
            [self](std::function<void(bool)> reply) {
                reply(self && self->authorizeTermination(TerminationIntent::installUpdate));
            },
            [self] {
                if (self)
                    self->releaseTerminationFreeze();
            },
            m_services.makeEngine);
        // In front of the pins; a background check's find without the keyboard, under every
        // window manager.
        m_updater->windows = m_services.floatingWindows;
    }
    return *m_updater;
}

AboutWindowController& AppCoordinator::aboutWindow()
{
    if (!m_aboutWindow) {
        // The version info is read from the bundle once, when the window is first needed; closing
        // the window triggers a refresh.
        m_aboutWindow = std::make_unique<AboutWindowController>(ApplicationVersionInfo::fromBundle(m_services.bundle));
        m_aboutWindow->windows = m_services.floatingWindows;
        m_aboutWindow->onClosed = [self = QPointer(this)] {
            if (self)
                self->refreshAfterChange();
        };
    }
    return *m_aboutWindow;
}

NoticePresenter& AppCoordinator::notices()
{
    if (!m_notices)
        m_notices = std::make_unique<NoticePresenter>(m_services.notifications, m_services.floatingWindows);
    return *m_notices;
}

SettingsWindowController& AppCoordinator::settingsWindow()
{
    if (!m_settingsWindow) {
        // Made first because the settings window keeps a pointer to the updater.
        UpdateService& update = updater();
        // Made when first needed, not at launch: until it is open nothing in it can record a
        // chord or hold a sheet, and building it would hold back the tray icon.
        m_settingsWindow = std::make_unique<SettingsWindowController>(
            *m_settings, *m_shortcut, m_services.loginItem.get(), &update, m_services.folderAccess);
        m_settingsWindow->windows = m_services.floatingWindows;
        connectSettingsWindow(*m_settingsWindow);
    }
    return *m_settingsWindow;
}

void AppCoordinator::refreshAfterChange()
{
    // The epoch rises on every refresh, so a value read before any change differs from one read
    // after it.
    ++m_workEpoch;
    refreshResources();
    refreshMenu();
    updateShortcutAvailability();
    // This may build the updater on the spot if nothing has asked for it yet.
    updater().resumeDeferredPresentation();
    if (m_heldRequests)
        m_heldRequests->programChanged();
}

void AppCoordinator::postNotice(const QString& message)
{
    // An installed toast callback wins; otherwise the general toast is shown at the pointer.
    if (environment.toast) {
        environment.toast(message);
        return;
    }
    const Point at = m_services.pointer ? m_services.pointer() : Point{double(QCursor::pos().x()), double(QCursor::pos().y())};
    OutputToast& toast = generalToast();
    const QUuid id = QUuid::createUuid();
    // When the feedback coordinator refuses to begin, nothing is shown and `current` keeps its
    // earlier id.
    if (!toast.coordinator->begin(id, toast.owner, at, message, [] {}))
        return;
    toast.current = id;
    // Reported as a success at once, since the notice has no work to wait for.
    toast.coordinator->success(id, message, true);
}

void AppCoordinator::showError(const QString& message, const QString& detail, bool offerSettings)
{
    // No target while a capture restores the pin's focus; otherwise the application remembered for
    // this capture, falling back to the previous one.
    const std::optional<FrontApplication> target =
        m_captureRestoresPinFocus ? std::nullopt : (m_frontApplication ? m_frontApplication : m_previousApplication);
    m_presentingAlert = true;
    // Skipped while an unasked launch alert is up.
    if (!m_unaskedAlertUp)
        m_shortcut->setSuspended(true, {ShortcutAction::capture, ShortcutAction::pin});
    QPointer<AppCoordinator> self(this);
    // `self` is taken first because the alert may destroy the coordinator during its nested loop.
    const bool opened = environment.showError(message, detail, offerSettings);
    // The alert ran a nested event loop: anything may have happened meanwhile.
    if (!self)
        return;
    m_presentingAlert = false;
    // Cleared so a later error does not hand the focus back to this capture's application.
    m_frontApplication.reset();
    if (!opened)
        environment.restoreApplication(target);
    // The refresh recomputes hot-key availability and menu state now that the alert is gone.
    refreshAfterChange();
}

bool AppCoordinator::hasOverlays() const
{
    // The overlay windows stay made between captures: only a shown set counts.
    return m_overlaySet && m_overlaySet->isShown();
}

std::vector<CoordinatorPins::PinState> AppCoordinator::pinStates() const
{
    // No pins gives an empty list, so `pinCount` is then 0.
    return m_pins ? m_pins->pins() : std::vector<CoordinatorPins::PinState>{};
}

std::optional<QUuid> AppCoordinator::activePinEditor() const
{
    return m_pins ? m_pins->activeEditor() : std::nullopt;
}

bool AppCoordinator::hasImportTask() const
{
    // Busy when either the coordinator's own flag is set or the road reports a running import.
    return m_importRunning || (m_pinRoad && m_pinRoad->hasImportTask());
}

bool AppCoordinator::hasPinRequestTask() const
{
    return m_pinRequestRunning || (m_pinRoad && m_pinRoad->hasPinRequestTask());
}

bool AppCoordinator::pinsRestoringVisibility() const
{
    const std::vector<CoordinatorPins::PinState> pins = pinStates();
    // True as soon as any single pin is still restoring its visibility.
    return std::any_of(pins.begin(), pins.end(), [](const auto& pin) { return pin.restoringVisibility; });
}

bool AppCoordinator::addPin(std::shared_ptr<EditorDocument> document, const Point& near,
                            const std::vector<QUuid>& batchEarlier)
{
    // Refused (false) when there are no pins.
    return m_pins && m_pins->add(std::move(document), near, batchEarlier);
}

void AppCoordinator::togglePinVisibility()
{
    if (m_pins)
        m_pins->toggleVisibility();
}

void AppCoordinator::presentOpenPanel(std::function<void(std::optional<QList<QUrl>>)> finished)
{
    // The panel has no parent widget and is shown through the window kit.
    ImageOpenPanel::open(m_services.floatingWindows, nullptr, std::move(finished));
}

} // namespace vorlith
