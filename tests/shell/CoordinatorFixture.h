/*
 * Builds an AppCoordinator over fakes for shell tests, so each test can drive it and then inspect
 * what the fakes recorded. A test sets the plain fields (active, withEngine, warmStart,
 * memoryLimit, alertPresenter, the graces) and may call writeSettings before make() or launch(),
 * because make() copies them into CoordinatorServices once. make() passes the shared fakes in, so
 * the test and the coordinator see the same objects. It then replaces the environment's focus
 * hooks and configures pins. launch() adds the finished-launch step.
 */
#pragma once

#include "app/output/feedback/FeedbackCoordinator.h"
#include "app/settings/ShortcutAction.h"
#include "app/shell/coordinator/AppCoordinator.h"
#include "output/ToastFixture.h"
#include "support/FakeAlertPresenter.h"
#include "support/FakeApplicationFocus.h"
#include "support/FakeCapturePlatform.h"
#include "support/FakeCoordinatorPins.h"
#include "support/FakeDesktopNotifications.h"
#include "support/FakeFileManagerEndpoint.h"
#include "support/FakeFolderAccess.h"
#include "support/FakeHotKeyRegistrar.h"
#include "support/FakeLoginItemService.h"
#include "support/FakePasteboard.h"
#include "support/FakeStatusItemHost.h"
#include "support/ScriptedUpdateEngine.h"

#include <QFile>
#include <QTemporaryDir>

#include <memory>

namespace vorlith::test {

// A coordinator over fakes: a settings file in a temporary folder, scripted hot keys, tray,
// alerts, pins and update engine, toasts on scripted screens.
struct CoordinatorFixture {
    QTemporaryDir folder;
    ToastFixture toastScreens;
    std::shared_ptr<FakeHotKeyRegistrar> hotKeys = std::make_shared<FakeHotKeyRegistrar>();
    std::shared_ptr<FakeLoginItemService> loginItem = std::make_shared<FakeLoginItemService>();
    std::shared_ptr<FakeStatusItemHost> statusItem = std::make_shared<FakeStatusItemHost>();
    std::shared_ptr<FakeAlertPresenter> alerts = std::make_shared<FakeAlertPresenter>();
    // Runs the alerts in place of the scripted ones when set (the program's own dialogs).
    std::shared_ptr<AlertPresenter> alertPresenter;
    std::shared_ptr<FakeCoordinatorPins> pins = std::make_shared<FakeCoordinatorPins>();
    std::shared_ptr<FakeDesktopNotifications> notifications = std::make_shared<FakeDesktopNotifications>();
    std::shared_ptr<FakeFileManagerEndpoint> fileManager = std::make_shared<FakeFileManagerEndpoint>();
    std::shared_ptr<FakeApplicationFocus> focus = std::make_shared<FakeApplicationFocus>();
    std::shared_ptr<FakePasteboard> pasteboard = std::make_shared<FakePasteboard>();
    std::shared_ptr<FakeCapturePlatform> capture = std::make_shared<FakeCapturePlatform>();
    // Read through a lambda on each call, so a test may flip it after make().
    bool active = false;
    // When false, the engine factory throws UpdateError instead of building a scripted engine.
    bool withEngine = true;
    bool warmStart = false;
    bool waylandSession = false;
    // Left empty, services.memoryLimit is passed on empty too.
    std::optional<qint64> memoryLimit;
    // Short, so that a logout's approval the session does not follow is given back in a test.
    std::chrono::milliseconds logoutGrace{300};
    std::chrono::milliseconds trayHostGrace{std::chrono::seconds(5)};
    std::unique_ptr<AppCoordinator> coordinator;
    // One entry per restoreApplication call, in order, including empty ones.
    std::vector<std::optional<FrontApplication>> restored;

    // The settings sit in a Tolvane subfolder of the temporary folder, which writeSettings
    // creates.
    QString settingsPath() const { return folder.filePath(QStringLiteral("Tolvane/settings.json")); }

    void writeSettings(const QByteArray& bytes) const
    {
        // QFile does not create missing parent folders, so the subfolder is made first.
        QDir().mkpath(folder.filePath(QStringLiteral("Tolvane")));
        QFile file(settingsPath());
        file.open(QIODevice::WriteOnly);
        file.write(bytes);
    }

    AppCoordinator& make()
    {
        CoordinatorServices services;
        services.capturePlatform = capture;
        services.hotKeys = hotKeys;
        services.settingsFile = settingsPath();
        services.loginItem = loginItem;
        services.folderAccess = std::make_shared<FakeFolderAccess>();
        services.pasteboard = pasteboard;
        services.floatingWindows = toastScreens.windows;
        services.statusItem = statusItem;
        // With alertPresenter set, the scripted alerts receive nothing and alertMessages() stays
        // empty.
        services.alerts = alertPresenter ? alertPresenter : std::shared_ptr<AlertPresenter>(alerts);
        services.pins = pins;
        services.notifications = notifications;
        services.fileManager = fileManager;
        services.applicationFocus = focus;
        services.memoryLimit = memoryLimit;
        services.toasts = toastScreens.environment();
        // The pointer always reports ToastFixture::left.
        services.pointer = [] { return ToastFixture::left; };
        services.isApplicationActive = [this] { return active; };
        services.warmStart = warmStart;
        services.waylandSession = waylandSession;
        services.logoutGrace = logoutGrace;
        services.trayHostGrace = trayHostGrace;
        if (withEngine) {
            // Each engine is built from the service's bundle and reports back to that service.
            services.makeEngine = [](UpdateService& service) -> std::unique_ptr<UpdateEngine> {
                return std::make_unique<ScriptedUpdateEngine>(service.bundle(), service);
            };
        } else {
            services.makeEngine = [](UpdateService&) -> std::unique_ptr<UpdateEngine> {
                throw UpdateError(QStringLiteral("未配置更新。"));
            };
        }
        coordinator = std::make_unique<AppCoordinator>(std::move(services));
        // These hooks are set after construction, replacing the coordinator's own, and before
        // configurePins() runs.
        coordinator->environment.restoreApplication = [this](const std::optional<FrontApplication>& app) {
            restored.push_back(app);
        };
        coordinator->environment.frontApplication = [] {
            // Every query answers with the same front application.
            return std::optional<FrontApplication>(FrontApplication{4242, 77, QStringLiteral("Gedit")});
        };
        coordinator->configurePins();
        return *coordinator;
    }

    AppCoordinator& launch()
    {
        make();
        // Needs make() first; this is the step a real start runs once launching is over.
        coordinator->applicationDidFinishLaunching();
        return *coordinator;
    }

    QStringList alertMessages() const
    {
        QStringList messages;
        // Only the scripted presenter's alerts, in the order shown.
        for (const Alert& alert : alerts->shown)
            messages << alert.message;
        return messages;
    }

    bool suspended(ShortcutAction action) const
    {
        // Asks the coordinator's shortcut state, so it needs make() or launch() first.
        return coordinator->shortcut().suspendedActions().contains(action);
    }
};

} // namespace vorlith::test
