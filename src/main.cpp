// vorlith: the tray program. Builds the coordinator from the session's own services and runs
// the event loop; at the end hands the clipboard to a clipboard manager, since what we own
// vanishes with the process.
#include "app/base/BundleInfo.h"
#include "app/base/Diagnostics.h"
#include "app/base/DialogAlertPresenter.h"
#include "app/base/InterfaceFonts.h"
#include "app/base/JournalSink.h"
#include "app/base/QtTranslations.h"
#include "app/import/ImageProbe.h"
#include "app/output/FileDialogSavePanel.h"
#include "app/output/StagingFileSweep.h"
#include "app/settings/SettingsStore.h"
#include "app/shell/coordinator/AppCoordinator.h"
#include "app/shell/coordinator/VorlithApplication.h"
#include "app/shell/instance/CommandLine.h"
#include "app/shell/instance/InstanceChannel.h"
#include "app/shell/instance/InstanceFolder.h"
#include "app/shell/instance/InstanceLaunch.h"
#include "app/shell/instance/InstanceServer.h"
#include "app/shell/instance/PinRequestClient.h"
#include "app/shell/pinrequests/LaunchPinRequests.h"
#include "app/shell/pinrequests/PinRequestRoad.h"
#include "app/shell/pinrequests/PinServiceProvider.h"
#include "app/shell/quit/TerminationSignals.h"
#include "core/ProcessPools.h"
#include "platform/CapturePlatformFactory.h"
#include "platform/FloatingWindowsFactory.h"
#include "platform/HotKeyRegistrarFactory.h"
#include "platform/InstanceClaim.h"
#include "platform/LocalFolderAccess.h"
#include "platform/QtPlatformChoice.h"
#include "platform/x11/X11ApplicationFocus.h"
#include "platform/x11/X11FileManagerEndpoint.h"
#include "platform/x11/X11Pasteboard.h"
#include "platform/x11/X11StatusItemHost.h"
#include "platform/xdg/LoginItemService.h"
#include "platform/xdg/XdgDesktopNotifications.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>

using namespace vorlith;

namespace {

CoordinatorServices systemServices(const std::shared_ptr<X11Pasteboard>& pasteboard)
{
    CoordinatorServices services;
    services.capturePlatform = CapturePlatformFactory::make();
    services.hotKeys = HotKeyRegistrarFactory::make();
    services.waylandSession = CapturePlatformFactory::isWaylandSession();
    services.loginItem = std::make_shared<LoginItemService>(
        LoginItemService::systemConfiguration(QStringLiteral("app.vorlith.Vorlith"), QStringLiteral("Vorlith")),
        &SettingsStore::defaultWriteData);
    services.folderAccess = std::make_shared<LocalFolderAccess>();
    services.pasteboard = pasteboard;
    services.floatingWindows = FloatingWindowsFactory::make();
    services.applicationFocus = std::make_shared<X11ApplicationFocus>();
    services.fileManager = std::make_shared<X11FileManagerEndpoint>();
    services.pinEnvironment = PinEnvironment::system(services.floatingWindows, services.applicationFocus);
    services.statusItem = std::make_shared<X11StatusItemHost>();
    services.alerts = std::make_shared<DialogAlertPresenter>(services.floatingWindows);
    services.notifications =
        std::make_shared<XdgDesktopNotifications>(QStringLiteral("Vorlith"), QStringLiteral("app.vorlith.Vorlith"));
    services.bundle = BundleInfo::main();
    return services;
}

// The first image read of the process (the tray icon's) lists Qt's image format plugins, a
// few milliseconds of reading plugin files; listing them on a thread of its own, while the
// launch goes on, takes that off the way to the icon. Reading nothing loads no plugin.
std::jthread listImageFormatPlugins()
{
    return std::jthread([] {
        QBuffer nothing;
        nothing.open(QIODevice::ReadOnly);
        QImageReader(&nothing, "png").canRead();
    });
}

// Requests of later starts: files to pin, the menu.
void serveLaterStarts(InstanceServer& server, AppCoordinator& coordinator, LaunchPinRequests& launchPins)
{
    server.setHoldingHandler(InstanceChannel::pinRequest, launchPins.handler(coordinator.pinRoad().pinRequestHandler()));
    QPointer<AppCoordinator> target(&coordinator);
    server.setHandler(InstanceChannel::menuRequest, [target](const QJsonObject&) {
        // Answered at once; the menu runs its own loop on a later turn.
        QTimer::singleShot(0, target, [target] {
            if (target)
                target->showStatusMenuAtPointer();
        });
        return InstanceChannel::accepted();
    });
}

// What befalls the display's claim while the program runs.
void logClaimChange(InstanceClaim::Change change)
{
    Diagnostics::event(change == InstanceClaim::Change::lost ? QStringLiteral("instance.claim.lost")
                                                             : QStringLiteral("instance.claim.retaken"));
}

void stopServingLaterStarts(InstanceClaim& claim, InstanceServer& server)
{
    // Marked on the display before the socket goes, so a start that finds it gone knows why.
    claim.end();
    server.stop();
}

int fail(const QString& sentence, int exitCode = 1)
{
    if (!sentence.isEmpty())
        std::fputs((sentence + QLatin1Char('\n')).toLocal8Bit().constData(), stderr);
    return exitCode;
}

} // namespace

int main(int argc, char** argv)
{
    const CommandLine command = CommandLine::parse(argc, argv);
    switch (command.kind) {
    case CommandLine::Kind::help:
        std::fputs(CommandLine::usage().toLocal8Bit().constData(), stdout);
        return 0;
    case CommandLine::Kind::unknownOption:
        std::fputs(CommandLine::unknownOptionMessage(command.unknown).toLocal8Bit().constData(), stderr);
        return 2;
    case CommandLine::Kind::tray:
    case CommandLine::Kind::pin:
        break;
    }
    const std::optional<QStringList> launchEntries =
        PinRequestClient::entriesFrom(command.files, PinRequestClient::workingDirectory());
    if (!launchEntries)
        return fail(PinRequestClient::noWorkingDirectoryMessage());
    const QStringList& launchFiles = *launchEntries;
    const bool pin = command.kind == CommandLine::Kind::pin;
    // A request the running program holds (an alert of its waits for an answer) is waited for
    // until it is carried out: the user reads why meanwhile.
    InstanceLaunch::Start start =
        InstanceLaunch::begin(pin ? InstanceChannel::pinRequestOf(launchFiles) : InstanceChannel::menuRequestOf(),
                              InstanceChannel::clientWait, [](const QString& why) {
                                  if (!why.isEmpty())
                                      std::fputs((why + QLatin1Char('\n')).toLocal8Bit().constData(), stderr);
                              });
    if (start.ended)
        return fail(start.ended->sentence, start.ended->exitCode);
    if (pin && PinServiceProvider::files(launchFiles).isEmpty())
        return fail(PinServiceProvider::noFilesMessage());

    // Every layer of ours speaks X11, through Qt's own connection too: in a Wayland session Qt
    // would try its Wayland platform first (printing a warning where it is not installed, and
    // where it is, leaving pins and the tray without an X connection). XWayland serves us.
    qputenv("QT_QPA_PLATFORM", QtPlatformChoice::forX11Display(qgetenv("QT_QPA_PLATFORM")));
    VorlithApplication application(argc, argv);
    const std::jthread imageFormats = listImageFormatPlugins();
    ImageProbe::applyDecoderAllocationLimit();
    installQtChineseTranslations();
    InterfaceFonts::applyToApplication();
    const auto journal = std::make_shared<JournalSink>();
    Diagnostics::setSink(journal);

    // Where later starts reach this one; a start that cannot listen says why and ends, rather
    // than run on as an instance nobody can reach.
    const InstanceFolder::Choice folder = InstanceFolder::socketPath(qEnvironmentVariable("DISPLAY"));
    if (folder.socketPath.isEmpty())
        return fail(folder.failure);
    InstanceServer server(folder.socketPath);
    if (server.listen() != InstanceServer::Start::listening)
        return fail(server.failure());
    // A quit asked for from now on (a start that finds the socket may come just after one) is
    // answered once the loop runs, like any other, rather than ending the process outright.
    TerminationSignals terminationSignals;
    // Later starts may come now: what they ask waits in the socket's queue until the loop runs.
    start.claim->publish(QFile::encodeName(server.socketPath()));
    start.claim->keep(&logClaimChange);

    auto pasteboard = std::make_shared<X11Pasteboard>();
    CoordinatorServices services = systemServices(pasteboard);
    // Once a quit is approved, later starts are told so and no longer heard: what they ask would
    // be dropped by a program on its way out, so they wait for it to go and take over.
    services.quitting = [&start, &server] { stopServingLaterStarts(*start.claim, server); };
    auto coordinator = std::make_unique<AppCoordinator>(std::move(services));
    coordinator->configurePins();
    QPointer<AppCoordinator> noticeTarget(coordinator.get());
    // The launch's own files are the first request it carries out once its launch is over: its
    // alerts run loops of their own, where the road would find the program busy with them and
    // refuse the files. Requests of later starts are held among what the user asks meanwhile.
    LaunchPinRequests launchPins(
        coordinator->heldRequests(), coordinator->pinRoad().pinServices(), launchFiles,
        [noticeTarget](const QString& message) {
            if (noticeTarget)
                noticeTarget->postNotice(message);
        },
        [noticeTarget] { return noticeTarget && noticeTarget->launchAlertWaits(); });
    serveLaterStarts(server, *coordinator, launchPins);

    terminationSignals.onSignal = [&coordinator](int) {
        if (coordinator)
            coordinator->requestTermination();
    };
    application.onQuitRequested = [&coordinator] { coordinator->requestTermination(); };
    application.popupsOutlastDeactivation = [&coordinator] { return coordinator && coordinator->menuOutlastsDeactivation(); };
    QTimer::singleShot(0, coordinator.get(), [&coordinator] { coordinator->applicationDidFinishLaunching(); });
    // Saves that died in the middle left their staging files in the folder saves go to (the one
    // the save panel opens at: the settings' folder, or where it falls back to when that is gone).
    const TaskHandle stagingSweep = StagingFileSweep::sweepLater(
        FileDialogSavePanel::existingFolder(coordinator->settings().current().directory.toLocalFile()));

    const int code = application.exec();
    stopServingLaterStarts(*start.claim, server);
    pasteboard->handOverToClipboardManager();
    application.popupsOutlastDeactivation = {};
    coordinator.reset();
    // Its hot keys and tray icon gone, the display is free for a later start, which may be
    // waiting for it: the claim goes before the wait for the pools, however long that takes.
    start.claim.reset();
    // The coordinator's end stopped its tasks; jobs they gave the pools may still run, and
    // must end before the statics do. One that hangs (a read from a stalled mount) must not
    // keep a quit the user asked for from ending: the process ends without its statics.
    if (!ProcessPools::waitForAll(std::chrono::seconds(5))) {
        Diagnostics::event(QStringLiteral("app.exit.jobsLeftRunning"));
        // The journal's thread ends with the process: the record that says why must be written
        // first (a stalled journal holds the end a second at most).
        journal->flush(std::chrono::seconds(1));
        std::fflush(nullptr);
        std::_Exit(code);
    }
    return code;
}
