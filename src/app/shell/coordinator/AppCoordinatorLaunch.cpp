// Launch, the status and editing menus, hot-key availability and the small menu actions.
#include "app/shell/coordinator/AppCoordinator.h"

#include "app/base/ApplicationActivity.h"
#include "app/base/Diagnostics.h"
#include "app/base/MenuKeyEquivalents.h"
#include "app/base/NoticePresenter.h"
#include "app/output/feedback/OutputToast.h"
#include "app/settings/SettingsWindowController.h"
#include "app/settings/ShortcutRecorder.h"
#include "app/shell/coordinator/AboutWindowController.h"
#include "app/shell/coordinator/HeldRequests.h"
#include "app/shell/coordinator/TrayAbsenceNotice.h"
#include "app/shell/pinrequests/PinRequestRoad.h"
#include "app/updates/UpdateService.h"
#include "platform/AlertPresenter.h"
#include "platform/ApplicationFocus.h"
#include "platform/StatusItemHost.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTextEdit>
#include <QTimer>

namespace vorlith {

namespace {

// How long after the launch the warm start takes its first step.
constexpr int warmStartAfterLaunch = 250;

} // namespace

QString AppCoordinator::hotKeyAlertMessage() { return QStringLiteral("部分快捷键暂时无法使用"); }
QString AppCoordinator::chordsResumeRefusedMessage() { return QStringLiteral("快捷键不可用，请在设置中更换"); }
QString AppCoordinator::hotKeyAlertDetail()
{
    return QStringLiteral("快捷键可能已被其他应用占用。你仍可使用菜单入口，并在设置中更换相应快捷键。");
}
QString AppCoordinator::waylandSessionMessage() { return QStringLiteral("Wayland 会话中截图和全局快捷键不可用"); }
QString AppCoordinator::waylandSessionDetail()
{
    return waylandSessionReason() + QStringLiteral("置顶图片、打开图片和设置仍可从菜单使用；要截图，请登录 X11 会话。");
}
QString AppCoordinator::waylandSessionReason()
{
    return QStringLiteral("Wayland 会话不允许 X11 程序截取整个屏幕或使用全局快捷键。");
}
QString AppCoordinator::settingsAlertMessage() { return QStringLiteral("设置需要检查"); }
QString AppCoordinator::unavailableSuffix() { return QStringLiteral("（快捷键不可用）"); }
// No selection of the file manager is read on Linux: only the clipboard counts.
QString AppCoordinator::pinItemToolTip() { return QStringLiteral("先复制图片，或在文件管理器中复制图片文件"); }

void AppCoordinator::applicationDidFinishLaunching()
{
    Diagnostics::event(QStringLiteral("app.started"));
    installEditingMenu();
    // The last other application: ours is never the one to go back to.
    if (std::optional<FrontApplication> front = environment.frontApplication();
        !front || !front->pid || *front->pid != qint32(QCoreApplication::applicationPid()))
        m_previousApplication = front;
    observeFrontApplication();
    observeScreens();

    buildStatusMenu();
    QPointer<AppCoordinator> self(this);
    if (StatusItemHost* item = m_services.statusItem.get()) {
        item->onActivated = [self] {
            if (self)
                self->showStatusMenu();
        };
        item->install(QStringLiteral("Vorlith"));
        if (!item->isAvailable())
            Diagnostics::event(QStringLiteral("statusItem.unavailable"));
        noticeMissingTray(*item);
    }

    m_shortcut->onActionPressed = [self](ShortcutAction action) {
        // A press held until the launch is over is carried out without the checks made for a
        // press now (a recorder listening, a field with the keyboard): it was made before them.
        if (!self || self->holdWhileRequestsWait(action == ShortcutAction::pin ? QStringLiteral("hotkey.pin")
                                                                               : QStringLiteral("hotkey.capture"),
                                                 [self, action] {
                                                     if (self && action == ShortcutAction::pin)
                                                         self->m_pinRoad->beginHeldSmartPin();
                                                     else if (self)
                                                         self->startCapture(std::nullopt);
                                                 }))
            return;
        const auto bound = self->m_shortcut->bindings().find(action);
        // Only an open settings window can be recording a chord.
        if (bound != self->m_shortcut->bindings().end() && self->m_settingsWindow
            && self->m_settingsWindow->consumeRegisteredShortcut(bound->second))
            return;
        if (action == ShortcutAction::pin) {
            self->m_pinRoad->beginSmartPin(std::nullopt);
            return;
        }
        self->startCapture(self->m_shortcut->activationKey());
    };
    m_shortcut->onResumeFailure = [self](const std::exception_ptr&) {
        if (!self)
            return;
        self->refreshMenu();
        self->postNotice(chordsResumeRefusedMessage());
    };

    refreshMenu();
    updateShortcutAvailability();

    bool registered = true;
    try {
        m_shortcut->registerActions({{ShortcutAction::capture, m_settings->current().shortcut},
                                     {ShortcutAction::pin, m_settings->current().pinShortcut}});
    } catch (...) {
        registered = false;
    }
    // A Wayland session refuses every chord, and every capture with them: that is said once,
    // as the one reason, rather than chords another program may hold.
    m_launchAlertsUnasked = true;
    if (m_services.waylandSession)
        runUnaskedAlert([&] { showError(waylandSessionMessage(), waylandSessionDetail(), false); });
    else if (!registered)
        runUnaskedAlert([&] { showError(hotKeyAlertMessage(), hotKeyAlertDetail(), false); });
    if (!self)
        return;
    // The registration changed which items are marked unavailable.
    refreshMenu();
    if (m_settings->loadError()) {
        runUnaskedAlert([&] { showError(settingsAlertMessage(), *m_settings->loadError(), false); });
        if (!self)
            return;
    }
    m_launchAlertsUnasked = false;
    if (m_services.loginItem) {
        try {
            m_settings->initializeLoginItemIfNeeded(*m_services.loginItem);
        } catch (...) {
            postNotice(QStringLiteral("登录启动未能开启，请在设置中查看。"));
        }
    }
    updater().start();
    runUnaskedAlert([&] { requestAutomaticUpdatePermissionIfNeeded(); });
    if (!self)
        return;
    // What was asked while the alerts waited (the launch's own files first), in order.
    m_heldRequests->release();
    // The tray's dock request leaves on the loop's next turn and the tray host embeds the icon
    // a few turns later; the warm start's first steps (windows, whole-screen grabs) would hold
    // both our loop and the X server in between.
    if (self)
        warmUp(warmStartAfterLaunch);
}

void AppCoordinator::noticeMissingTray(StatusItemHost& item)
{
    QPointer<AppCoordinator> self(this);
    TrayAbsenceNotice::Hooks hooks;
    hooks.trayShown = [&item] { return item.isAvailable(); };
    // As idle as an update question asks: no alert, capture or import.
    hooks.canPresent = [self] { return self && self->canPresentUpdate(); };
    // A notice, not an alert: it takes no keyboard and holds nothing back, so the chords and
    // requests it names keep working.
    // The notice said, so that only it is taken back.
    auto said = std::make_shared<std::optional<NoticePresenter::Notice>>();
    hooks.present = [self, &item, said] {
        if (!self)
            return;
        *said = self->notices().show(TrayAbsenceNotice::message(),
                                     TrayAbsenceNotice::detail(self->workingChordLabel(ShortcutAction::capture),
                                                               self->workingChordLabel(ShortcutAction::pin)),
                                     [&item] { return !item.isAvailable(); });
    };
    hooks.withdraw = [self, said] {
        if (self && self->m_notices && *said)
            self->m_notices->withdraw(**said);
    };
    auto* notice = new TrayAbsenceNotice(m_services.trayHostGrace, std::move(hooks), this);
    item.onTrayHostAppeared = [notice = QPointer<TrayAbsenceNotice>(notice)] {
        if (notice)
            notice->trayHostAppeared();
    };
}

QString AppCoordinator::workingChordLabel(ShortcutAction action) const
{
    if (m_shortcut->registrationErrors().contains(action))
        return {};
    const AppSettings& settings = m_settings->current();
    return action == ShortcutAction::capture ? settings.shortcut.label : settings.pinShortcut.label;
}

void AppCoordinator::connectSettingsWindow(SettingsWindowController& settingsWindow)
{
    QPointer<AppCoordinator> self(this);
    settingsWindow.onSaved = [self] {
        if (!self)
            return;
        self->refreshMenu();
        self->updateShortcutAvailability();
    };
    settingsWindow.onClosed = [self] {
        if (!self)
            return;
        const bool aboutVisible = self->m_aboutWindow && self->m_aboutWindow->window()->isVisible();
        if (!aboutVisible && !self->activePinEditor())
            self->environment.restoreApplication(self->m_previousApplication);
        QTimer::singleShot(0, self, [self] {
            if (self)
                self->refreshAfterChange();
        });
    };
    settingsWindow.onSheetChanged = [self] {
        if (self)
            self->refreshAfterChange();
    };
}

void AppCoordinator::installEditingMenu()
{
    if (m_applicationMenu)
        return;
    // There is no global menu bar on X11: these menus are never shown. Text fields take
    // Ctrl+Z, C, V themselves; the quit review's freeze switches the Edit actions off.
    m_applicationMenu = new QMenu(QStringLiteral("Vorlith"));
    connect(m_applicationMenu->addAction(QStringLiteral("关于 Vorlith")), &QAction::triggered, this, &AppCoordinator::showAbout);
    connect(m_applicationMenu->addAction(QStringLiteral("检查更新…")), &QAction::triggered, this, &AppCoordinator::checkUpdates);
    m_applicationMenu->addSeparator();
    connect(m_applicationMenu->addAction(QStringLiteral("设置…")), &QAction::triggered, this, &AppCoordinator::openSettings);
    m_applicationMenu->addSeparator();
    connect(m_applicationMenu->addAction(QStringLiteral("退出 Vorlith")), &QAction::triggered, this,
            &AppCoordinator::quitApplication);

    m_editingMenu = new QMenu(QStringLiteral("编辑"));
    const std::pair<const char*, QKeySequence> items[] = {
        {"撤销", QKeySequence::Undo}, {"重做", QKeySequence(QStringLiteral("Ctrl+Shift+Z"))},
        {"剪切", QKeySequence::Cut},  {"复制", QKeySequence::Copy},
        {"粘贴", QKeySequence::Paste}, {"全选", QKeySequence::SelectAll},
    };
    for (const auto& [title, keys] : items) {
        QAction* action = m_editingMenu->addAction(QString::fromUtf8(title));
        action->setShortcut(keys);
        action->setShortcutContext(Qt::WidgetShortcut);
    }
}

void AppCoordinator::buildStatusMenu()
{
    if (m_statusMenu)
        return;
    m_statusMenu = new QMenu;
    m_statusMenu->setToolTipsVisible(true);
    connect(m_statusMenu, &QMenu::aboutToShow, this, &AppCoordinator::menuWillOpen);
    connect(m_statusMenu, &QMenu::aboutToHide, this, &AppCoordinator::menuDidClose);
    // `kind` names the item in the log of held requests.
    auto add = [this](const QString& title, void (AppCoordinator::*action)(), const char* kind) {
        QAction* item = m_statusMenu->addAction(title);
        // Runs while the menu's loop is still on the stack (the menu has hidden): the pin
        // item claims the request the menu was opened for; a capture and a quit wait for the
        // loop's end themselves. A quit is never held.
        connect(item, &QAction::triggered, this, [this, action, kind] {
            if (action != &AppCoordinator::quitApplication
                && holdWhileRequestsWait(QLatin1String(kind), [self = QPointer(this), action] {
                       if (self)
                           self->carryOutHeldMenuItem(action);
                   }))
                return;
            (this->*action)();
        });
        return item;
    };
    m_captureMenuItem = add(QStringLiteral("截图"), &AppCoordinator::startFromMenu, "menu.capture");
    m_recoveryMenuItem = add(QStringLiteral("继续上次截图"), &AppCoordinator::recoverCapture, "menu.recover");
    m_recoveryMenuItem->setVisible(false);
    m_statusMenu->addSeparator();
    QAction* pin = add(QStringLiteral("置顶图片"), &AppCoordinator::pasteAsPin, "menu.pin");
    pin->setToolTip(pinItemToolTip());
    m_pinMenuItems = {pin, add(QStringLiteral("打开图片并置顶…"), &AppCoordinator::openAsPin, "menu.open"),
                      add(QStringLiteral("隐藏／显示置顶图片"), &AppCoordinator::togglePins, "menu.togglePins")};
    m_statusMenu->addSeparator();
    m_settingsMenuItem = add(QStringLiteral("设置…"), &AppCoordinator::openSettings, "menu.settings");
    // The chords act only while the menu is open (MenuKeyEquivalents), never elsewhere.
    m_settingsMenuItem->setShortcut(QKeySequence(QStringLiteral("Ctrl+,")));
    m_settingsMenuItem->setShortcutContext(Qt::WidgetShortcut);
    m_checkUpdatesItem = add(QStringLiteral("检查更新…"), &AppCoordinator::checkUpdates, "menu.checkUpdates");
    m_aboutItem = add(QStringLiteral("关于 Vorlith"), &AppCoordinator::showAbout, "menu.about");
    m_statusMenu->addSeparator();
    m_quitItem = add(QStringLiteral("退出 Vorlith"), &AppCoordinator::quitApplication, "menu.quit");
    m_quitItem->setShortcut(QKeySequence(QStringLiteral("Ctrl+Q")));
    m_quitItem->setShortcutContext(Qt::WidgetShortcut);
    MenuKeyEquivalents::install(*m_statusMenu);
}

QString AppCoordinator::itemTitle(const QString& title, const ShortcutSpec& spec, ShortcutAction action) const
{
    QString text = title + QStringLiteral("    ") + spec.label;
    if (m_shortcut->registrationErrors().contains(action))
        text += unavailableSuffix();
    return text;
}

bool AppCoordinator::settingsSheetAttached() const
{
    return m_settingsWindow && m_settingsWindow->hasAttachedSheet();
}

bool AppCoordinator::isBusy() const
{
    // An alert nobody asked for does not grey the menu or let go of the hot keys: what they ask
    // waits for its answer (holdWhileRequestsWait).
    return captureRunning() || hasOverlays() || settingsSheetAttached() || (m_presentingAlert && !m_unaskedAlertUp)
        || m_terminationFrozen || hasImportTask() || hasPinRequestTask();
}

bool AppCoordinator::holdWhileRequestsWait(const QString& kind, std::function<void()> action)
{
    if (!m_heldRequests->holding())
        return false;
    // Pressed again while nothing showed that it was taken, a key or an item asks once.
    m_heldRequests->hold({kind, std::move(action), true});
    // The user turned to the program: the alert it waits on comes forward, with the keyboard.
    if (m_unaskedAlertUp && m_services.alerts)
        m_services.alerts->bringForward();
    return true;
}

void AppCoordinator::carryOutHeldMenuItem(void (AppCoordinator::*action)())
{
    if (action == &AppCoordinator::pasteAsPin) {
        // The menu's own request is gone with its menu: the pin item reads again.
        m_pinRoad->beginHeldSmartPin();
    } else if (action == &AppCoordinator::startFromMenu) {
        // No menu to wait for: the capture starts now, before the next held request is asked.
        Diagnostics::event(QStringLiteral("menu.capture"));
        startCapture(std::nullopt);
    } else {
        (this->*action)();
    }
}

bool AppCoordinator::keepsHeldRequestsWaiting() const
{
    // Each of these ends in refreshAfterChange(), the menu where it returns.
    return isBusy() || m_terminationPending || m_menuOpen;
}

void AppCoordinator::runUnaskedAlert(const std::function<void()>& run)
{
    QPointer<AppCoordinator> self(this);
    m_unaskedAlertUp = true;
    refreshMenu();
    updateShortcutAvailability();
    run();
    if (self)
        m_unaskedAlertUp = false;
}

void AppCoordinator::refreshMenu()
{
    if (m_captureMenuItem)
        m_captureMenuItem->setText(itemTitle(QStringLiteral("截图"), m_settings->current().shortcut, ShortcutAction::capture));
    if (!m_pinMenuItems.empty())
        m_pinMenuItems.front()->setText(
            itemTitle(QStringLiteral("置顶图片"), m_settings->current().pinShortcut, ShortcutAction::pin));
    if (m_recoveryMenuItem)
        m_recoveryMenuItem->setVisible(m_recoveryStore->current().has_value());
    const bool busy = isBusy();
    for (QAction* item : {m_captureMenuItem, m_recoveryMenuItem, m_settingsMenuItem}) {
        if (item)
            item->setEnabled(!busy);
    }
    for (QAction* item : m_pinMenuItems)
        item->setEnabled(!busy);
    if (m_pinMenuItems.size() == 3) {
        const std::vector<CoordinatorPins::PinState> pins = pinStates();
        const bool anyVisible = std::any_of(pins.begin(), pins.end(), [](const auto& pin) { return pin.visible; });
        QAction* toggle = m_pinMenuItems.back();
        toggle->setEnabled(!busy && !pins.empty());
        toggle->setText(anyVisible ? QStringLiteral("隐藏置顶图片") : QStringLiteral("显示置顶图片"));
    }
}

bool AppCoordinator::applicationActive() const
{
    if (m_services.isApplicationActive)
        return m_services.isApplicationActive();
    return ApplicationActivity::isActive();
}

void AppCoordinator::updateShortcutAvailability()
{
    bool capture = true;
    bool pin = true;
    if (!isBusy()) {
        capture = applicationActive() && !m_settings->current().shortcut.isFunctionKey();
        pin = protectsGlobalPinShortcut();
    }
    m_shortcut->setSuspended(capture, {ShortcutAction::capture});
    m_shortcut->setSuspended(pin, {ShortcutAction::pin});
    // A chord another program held when it was last asked for may be free again.
    m_shortcut->retryRefusedRegistrations();
}

QWidget* AppCoordinator::keyboardWindow() const
{
    return m_services.floatingWindows ? m_services.floatingWindows->keyboardWindow() : nullptr;
}

bool AppCoordinator::textFieldHasKeyboard() const
{
    QWidget* focus = QApplication::focusWidget();
    if (!focus || focus->window() != keyboardWindow())
        return false;
    if (auto* line = qobject_cast<QLineEdit*>(focus))
        return !line->isReadOnly();
    if (auto* text = qobject_cast<QTextEdit*>(focus))
        return !text->isReadOnly();
    if (auto* plain = qobject_cast<QPlainTextEdit*>(focus))
        return !plain->isReadOnly();
    return qobject_cast<QAbstractSpinBox*>(focus) != nullptr;
}

bool AppCoordinator::protectsGlobalPinShortcut() const
{
    if (m_settingsWindow) {
        const bool recording = (m_settingsWindow->recorder() && m_settingsWindow->recorder()->recording())
            || (m_settingsWindow->pinRecorder() && m_settingsWindow->pinRecorder()->recording());
        if (recording || m_settingsWindow->hasAttachedSheet())
            return true;
    }
    if (textFieldHasKeyboard())
        return true;
    if (m_pins && m_pins->hasGesture())
        return true;
    const std::vector<CoordinatorPins::PinState> pins = pinStates();
    return std::any_of(pins.begin(), pins.end(), [](const auto& pin) { return pin.holdsKeyboardWork; });
}

bool AppCoordinator::canPresentUpdate() const
{
    return !(m_terminationPending || m_terminationFrozen || m_presentingAlert || captureRunning() || hasOverlays() || hasImportTask()
             || hasPinRequestTask() || m_outputs->isBusy() || activePinEditor() || settingsSheetAttached());
}

void AppCoordinator::requestAutomaticUpdatePermissionIfNeeded()
{
    if (!canPresentUpdate() || !updater().engine() || m_settings->current().automaticUpdateChecks.has_value())
        return;
    // Nobody asked for the question: it takes no keyboard and answers no key or click that came
    // as it appeared (a consent typed by accident). The window the user clicked away from it
    // has the keyboard again afterwards.
    const std::optional<FrontApplication> keyboardBefore = environment.frontApplication();
    m_presentingAlert = true;
    QPointer<AppCoordinator> self(this);
    // Escape declines: checking by hand changes nothing the user has. A termination ends the
    // question unanswered: nothing is stored, and the next launch asks again.
    const int answer = m_services.alerts
        ? m_services.alerts->run({.message = QStringLiteral("允许自动检查 Vorlith 更新？"),
                                  .informativeText = QStringLiteral("只检查新版本，不会自动安装。你也可以随时从菜单检查更新。"),
                                  .buttons = {QStringLiteral("允许"), QStringLiteral("手动检查")},
                                  .escapeButton = 1,
                                  .mayGoUnanswered = true,
                                  .unasked = true,
                                  .guarded = true})
        : Alert::secondButton;
    if (!self)
        return;
    m_presentingAlert = false;
    environment.restoreApplication(keyboardBefore);
    if (answer == Alert::unanswered) {
        refreshAfterChange();
        return;
    }
    const bool allowed = answer == Alert::firstButton;
    try {
        m_settings->setAutomaticUpdateChecks(allowed);
        if (UpdateEngine* engine = updater().engine())
            engine->setAutomaticallyChecksForUpdates(m_settings->current().automaticUpdateChecks.value_or(false));
    } catch (...) {
        postNotice(QStringLiteral("更新检查偏好未能保存，请在设置中重试。"));
    }
    refreshAfterChange();
}

void AppCoordinator::showStatusMenu()
{
    // The user at the menu after a logout's approval: the session goes on, so the logout did
    // not happen and the freeze is given back.
    if (m_logoutApproval != 0)
        releaseTerminationFreeze();
    // The road prepares its request (the file manager's selection is read before the menu
    // takes the keyboard), then has the menu run.
    m_pinRoad->showStatusMenu();
}

void AppCoordinator::showStatusMenuAtPointer()
{
    m_menuAtPointer = true;
    showStatusMenu();
}

void AppCoordinator::runStatusMenu()
{
    if (!m_statusMenu || m_menuOpen)
        return;
    m_menuOpen = true;
    const bool atPointer = std::exchange(m_menuAtPointer, false);
    // Qt tells that the keyboard left a window of ours a while after it did (on X11 400 ms
    // later, in case it comes back) and closes every open menu as it does: a menu opened in
    // between would close as it shows, before any key reaches it. When Qt still counts us
    // active though the server has the keyboard focus elsewhere, that report is still to come:
    // it leaves this menu open. The user's own input (a choice, Escape, a click elsewhere)
    // closes it.
    m_menuOutlastsDeactivation = QGuiApplication::applicationState() == Qt::ApplicationActive
        && !(m_services.applicationFocus && m_services.applicationFocus->keyboardFocusIsOurs());
    QPointer<AppCoordinator> self(this);
    if (m_services.statusItem && !atPointer)
        m_services.statusItem->runMenu(*m_statusMenu);
    else
        m_statusMenu->exec(QCursor::pos());
    if (self) {
        m_menuOpen = false;
        m_menuOutlastsDeactivation = false;
        m_heldRequests->programChanged();
    }
}

void AppCoordinator::menuWillOpen()
{
    Diagnostics::event(QStringLiteral("pin.menu.willOpen"));
    // The items say whether their chords work: a chord another program let go is taken first.
    m_shortcut->retryRefusedRegistrations();
    refreshMenu();
}

void AppCoordinator::menuDidClose()
{
    Diagnostics::event(QStringLiteral("pin.menu.didClose"));
}

void AppCoordinator::pasteAsPin()
{
    m_pinRoad->pasteAsPin();
}

void AppCoordinator::openAsPin()
{
    m_pinRoad->openAsPin();
}

void AppCoordinator::togglePins()
{
    m_pinRoad->togglePins();
}

void AppCoordinator::startFromMenu()
{
    Diagnostics::event(QStringLiteral("menu.capture"));
    QPointer<AppCoordinator> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self)
            self->startCapture(std::nullopt);
    });
}

void AppCoordinator::openSettings()
{
    if (hasOverlays() || captureRunning() || m_presentingAlert || m_terminationFrozen || hasImportTask()
        || hasPinRequestTask())
        return;
    if (m_pins && !m_pins->settleForCapture())
        return;
    settingsWindow().present();
    updateShortcutAvailability();
}

void AppCoordinator::showAbout()
{
    if (m_terminationFrozen || hasOverlays() || captureRunning() || m_presentingAlert)
        return;
    aboutWindow().showWindow();
}

void AppCoordinator::checkUpdates()
{
    updater().checkForUpdates();
}

void AppCoordinator::applicationDidBecomeActive()
{
    updateShortcutAvailability();
}

void AppCoordinator::applicationDidResignActive()
{
    updateShortcutAvailability();
}

void AppCoordinator::observeFrontApplication()
{
    ApplicationFocus* focus = m_services.applicationFocus.get();
    if (!focus)
        return;
    QPointer<AppCoordinator> self(this);
    focus->onChanged = [self](const std::optional<FrontApplication>& front) {
        if (!self || !front)
            return;
        if (front->pid && *front->pid == qint32(QCoreApplication::applicationPid()))
            return;
        self->m_previousApplication = front;
    };
    focus->watchChanges();
}

void AppCoordinator::observeScreens()
{
    auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!application)
        return;
    // Becoming and resigning active, read from our windows: Qt's application state misses a
    // focused window of ours that hides.
    connect(new ApplicationActivity(this), &ApplicationActivity::changed, this, [this](bool active) {
        if (active)
            applicationDidBecomeActive();
        else
            applicationDidResignActive();
    });
    // Several signals come for one change (a monitor added resizes the others): one
    // handling per turn of the event loop.
    auto changed = [this] {
        if (m_screensChangePending)
            return;
        m_screensChangePending = true;
        QTimer::singleShot(0, this, [this] {
            m_screensChangePending = false;
            screensChanged();
        });
    };
    auto watch = [this, changed](QScreen* screen) {
        connect(screen, &QScreen::geometryChanged, this, changed);
        connect(screen, &QScreen::logicalDotsPerInchChanged, this, changed);
        connect(screen, &QScreen::physicalDotsPerInchChanged, this, changed);
    };
    for (QScreen* screen : QGuiApplication::screens())
        watch(screen);
    connect(application, &QGuiApplication::screenAdded, this, [watch, changed](QScreen* screen) {
        watch(screen);
        changed();
    });
    connect(application, &QGuiApplication::screenRemoved, this, changed);
}

void AppCoordinator::screensChanged()
{
    if (captureRunning() || hasOverlays()) {
        QPointer<AppCoordinator> self(this);
        captureDisplaysChanged();
        if (!self)
            return;
    }
    if (m_pins)
        m_pins->constrainToAvailableScreens();
    // The overlays and grabs prepared for the old displays no longer fit.
    warmUp();
}

} // namespace vorlith
