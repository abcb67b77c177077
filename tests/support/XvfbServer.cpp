#include "support/XvfbServer.h"

#include "platform/x11/XcbConnection.h"
#include "support/ChildProcessGuard.h"
#include "support/ProcessStat.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QThread>

#include <xcb/xcb.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace vorlith::test {

XvfbOptions XvfbOptions::parse(const std::string& text)
{
    XvfbOptions options;
    std::stringstream stream(text);
    std::string item;
    while (std::getline(stream, item, ',')) {
        const auto eq = item.find('=');
        const std::string key = item.substr(0, eq);
        const std::string value = eq == std::string::npos ? "1" : item.substr(eq + 1);
        if (key == "monitors")
            options.monitors = std::max(1, std::atoi(value.c_str()));
        else if (key == "width")
            options.width = std::atoi(value.c_str());
        else if (key == "height")
            options.height = std::atoi(value.c_str());
        else if (key == "scale")
            options.scale = std::atof(value.c_str());
        else if (key == "wm") {
            options.windowManager = value != "0" && value != "none";
            if (options.windowManager && value != "1")
                options.windowManagerProgram = value;
        }
        else if (key == "panel")
            options.panel = value != "0";
        else if (key == "compose")
            options.compose = value != "0";
        else if (key == "tcp")
            options.tcp = value != "0";
        else if (key == "compositor") {
            options.compositor = value != "0";
            options.picom = value == "picom";
        }
        else if (key == "without") {
            std::stringstream names(value);
            std::string name;
            while (std::getline(names, name, '+'))
                if (!name.empty())
                    options.without.push_back(name);
        }
    }
    return options;
}

bool XvfbOptions::lacks(const std::string& extension) const
{
    return std::find(without.begin(), without.end(), extension) != without.end();
}

XvfbServer::~XvfbServer()
{
    stop();
}

pid_t XvfbServer::spawn(const QString& program, const QStringList& arguments, int outputFd,
                        const std::vector<std::string>* environment) const
{
    std::vector<std::string> args{program.toStdString()};
    for (const QString& a : arguments)
        args.push_back(a.toStdString());
    const std::string display = m_display.toStdString();
    // Built before the fork: the child of a threaded program only execs.
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> envCopy = environment ? *environment : std::vector<std::string>{};
    std::vector<char*> envp;
    for (auto& e : envCopy)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    const pid_t pid = fork();
    if (pid == 0) {
        if (!environment && !display.empty())
            setenv("DISPLAY", display.c_str(), 1);
        // Keep the helpers quiet; their failures show up as timeouts with a message here.
        if (FILE* devnull = std::fopen("/dev/null", "w")) {
            dup2(fileno(devnull), STDERR_FILENO);
            if (outputFd != STDOUT_FILENO)
                dup2(fileno(devnull), STDOUT_FILENO);
        }
        if (environment)
            execvpe(argv[0], argv.data(), envp.data());
        else
            execvp(argv[0], argv.data());
        _exit(127);
    }
    return pid;
}

bool XvfbServer::start(const XvfbOptions& options)
{
    guardChildProcesses(); // the benchmarks' servers too
    stop();
    m_options = options;
    m_display.clear();

    int fds[2];
    if (pipe(fds) != 0)
        return false;
    const QString screen = QStringLiteral("%1x%2x24").arg(options.width * options.monitors).arg(options.height);
    QStringList arguments{QStringLiteral("-displayfd"), QString::number(fds[1]), QStringLiteral("-screen"),
                          QStringLiteral("0"), screen, QStringLiteral("-noreset"),
                          options.tcp ? QStringLiteral("-listen") : QStringLiteral("-nolisten"), QStringLiteral("tcp")};
    if (!options.lacks("RANDR"))
        arguments << QStringLiteral("+extension") << QStringLiteral("RANDR");
    for (const std::string& name : options.without)
        arguments << QStringLiteral("-extension") << QString::fromStdString(name);
    m_xvfb = spawn(QStringLiteral("Xvfb"), arguments, fds[1]);
    close(fds[1]);
    if (m_xvfb <= 0) {
        close(fds[0]);
        return false;
    }
    // Xvfb writes the display number it took, then a newline, once it accepts connections.
    std::string number;
    char c = 0;
    while (read(fds[0], &c, 1) == 1 && c != '\n')
        number.push_back(c);
    close(fds[0]);
    if (number.empty()) {
        stop();
        return false;
    }
    m_display = QStringLiteral(":") + QString::fromStdString(number);

    if (options.scale != 1.0) {
        const QByteArray resources = "Xft.dpi: " + QByteArray::number(qRound(96 * options.scale)) + "\n";
        if (run(QStringLiteral("xrdb"), {QStringLiteral("-merge")}, nullptr, resources) != 0) {
            stop();
            return false;
        }
    }
    if (!configureMonitors()) {
        stop();
        return false;
    }
    if (options.windowManager && !startWindowManager()) {
        stop();
        return false;
    }
    if (options.compositor) {
        // picom without a configuration file of the user's: the shadows switched on, and windows
        // without the focus at 0.8 of their opacity (`inactive-opacity = 0.8`), as many users
        // have them.
        m_compositor = options.picom ? spawn(QStringLiteral("picom"), {QStringLiteral("--shadow"), QStringLiteral("-i"),
                                                                       QStringLiteral("0.8"), QStringLiteral("--config"),
                                                                       QStringLiteral("/dev/null")})
                                     : spawn(QStringLiteral("xcompmgr"), {});
        if (!waitForCompositor()) {
            stop();
            return false;
        }
    }
    return true;
}

bool XvfbServer::isDesktopManager(const XvfbOptions& options)
{
    const std::string& name = options.windowManagerProgram;
    return name == "kwin" || name == "mutter" || name == "xfwm4" || name == "i3";
}

QString XvfbServer::windowManagerExecutable(const XvfbOptions& options)
{
    if (options.windowManagerProgram == "kwin")
        return QStringLiteral("kwin_x11");
    return QString::fromStdString(options.windowManagerProgram);
}

QStringList XvfbServer::windowManagerArguments(const XvfbOptions& options) const
{
    // icewm needs nothing: it brings its own task bar, with a tray our icon docks in. kwin and
    // xfwm4 find no session manager to join (desktopEnvironment drops its address).
    if (options.windowManagerProgram == "openbox")
        return {QStringLiteral("--sm-disable")};
    if (options.windowManagerProgram == "mutter")
        return {QStringLiteral("--replace"), QStringLiteral("--x11"), QStringLiteral("--sm-disable")};
    if (options.windowManagerProgram == "i3")
        return {QStringLiteral("-c"), m_sessionDir->filePath(QStringLiteral("i3.config"))};
    return {};
}

namespace {

// i3 without a configuration file runs its first-start wizard, and its sample configuration
// starts i3bar, which leaves our process group. So only what it cannot start without: the
// marker of today's syntax and a font; every other setting is i3's default.
constexpr const char* desktopI3Config = "# i3 config file (v4)\n"
                                        "font pango:monospace 8\n";

} // namespace

bool XvfbServer::startDesktopSession()
{
    m_sessionDir = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/vorlith-desktop-XXXXXX"));
    if (!m_sessionDir->isValid())
        return false;
    const QDir dir(m_sessionDir->path());
    for (const char* sub : {"run", "config", "cache", "data", "state"}) {
        if (!dir.mkpath(QString::fromLatin1(sub)))
            return false;
    }
    // The runtime directory is the user's alone, as a login makes it.
    QFile::setPermissions(dir.filePath(QStringLiteral("run")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    if (m_options.windowManagerProgram == "i3") {
        QFile config(dir.filePath(QStringLiteral("i3.config")));
        if (!config.open(QIODevice::WriteOnly) || config.write(desktopI3Config) < 0)
            return false;
    }

    // The bus stays in the foreground (--nofork), in our process group, and says its address
    // once it listens.
    int fds[2];
    if (pipe(fds) != 0)
        return false;
    const std::vector<std::string> environment = desktopEnvironment();
    m_bus = spawn(QStringLiteral("dbus-daemon"),
                  {QStringLiteral("--session"), QStringLiteral("--nofork"),
                   QStringLiteral("--address=unix:path=") + dir.filePath(QStringLiteral("run/bus")),
                   QStringLiteral("--print-address=%1").arg(fds[1])},
                  fds[1], &environment);
    close(fds[1]);
    QByteArray address;
    char c = 0;
    while (m_bus > 0 && read(fds[0], &c, 1) == 1 && c != '\n')
        address.append(c);
    close(fds[0]);
    m_busAddress = address;
    return !m_busAddress.isEmpty();
}

std::vector<std::string> XvfbServer::desktopEnvironment() const
{
    // The developer's environment, less what would lead the manager to the developer's own
    // desktop: their home and configuration (read and written), runtime directory, session bus
    // and session manager. Everything else, the CI run mark among it, is inherited.
    static const std::vector<std::string> replaced{
        "DISPLAY", "HOME", "XDG_RUNTIME_DIR", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME",
        "XDG_STATE_HOME", "DBUS_SESSION_BUS_ADDRESS", "SESSION_MANAGER", "WAYLAND_DISPLAY",
        "XDG_SESSION_TYPE", "KWIN_COMPOSE", "NO_AT_BRIDGE"};
    std::vector<std::string> environment;
    for (char** entry = environ; entry && *entry; ++entry) {
        const std::string text(*entry);
        const std::string key = text.substr(0, text.find('='));
        if (std::find(replaced.begin(), replaced.end(), key) == replaced.end())
            environment.push_back(text);
    }
    const QDir dir(m_sessionDir->path());
    const auto path = [&](const char* sub) { return dir.filePath(QString::fromLatin1(sub)).toStdString(); };
    environment.push_back("DISPLAY=" + m_display.toStdString());
    environment.push_back("HOME=" + dir.path().toStdString());
    environment.push_back("XDG_RUNTIME_DIR=" + path("run"));
    environment.push_back("XDG_CONFIG_HOME=" + path("config"));
    environment.push_back("XDG_CACHE_HOME=" + path("cache"));
    environment.push_back("XDG_DATA_HOME=" + path("data"));
    environment.push_back("XDG_STATE_HOME=" + path("state"));
    environment.push_back("XDG_SESSION_TYPE=x11");
    // GTK's accessibility bridge would start a bus of its own for the managers and panel.
    environment.push_back("NO_AT_BRIDGE=1");
    if (!m_busAddress.isEmpty())
        environment.push_back("DBUS_SESSION_BUS_ADDRESS=" + m_busAddress.toStdString());
    if (!m_options.compose)
        environment.push_back("KWIN_COMPOSE=N");
    return environment;
}

bool XvfbServer::startWindowManager()
{
    if (!isDesktopManager(m_options)) {
        m_wm = spawn(windowManagerExecutable(m_options), windowManagerArguments(m_options));
        return waitForWindowManager();
    }
    if (!startDesktopSession())
        return false;
    const std::vector<std::string> environment = desktopEnvironment();
    m_wm = spawn(windowManagerExecutable(m_options), windowManagerArguments(m_options), -1, &environment);
    if (!waitForWindowManager())
        return false;
    if (m_options.panel && m_options.windowManagerProgram == "xfwm4") {
        m_panel = spawn(QStringLiteral("xfce4-panel"), {}, -1, &environment);
        return waitForPanel();
    }
    return true;
}

bool XvfbServer::configureMonitors()
{
    if (m_options.monitors < 2)
        return true;
    // Split the one Xvfb screen into side-by-side RandR monitors; the first takes over the
    // screen's own output so the server reports exactly the monitors asked for.
    const int mmWidth = qRound(m_options.width * 25.4 / 96.0);
    const int mmHeight = qRound(m_options.height * 25.4 / 96.0);
    for (int i = 0; i < m_options.monitors; ++i) {
        const QString geometry = QStringLiteral("%1/%2x%3/%4+%5+0")
                                     .arg(m_options.width)
                                     .arg(mmWidth)
                                     .arg(m_options.height)
                                     .arg(mmHeight)
                                     .arg(i * m_options.width);
        const QString output = i == 0 ? QStringLiteral("screen") : QStringLiteral("none");
        if (run(QStringLiteral("xrandr"),
                {QStringLiteral("--setmonitor"), QStringLiteral("VORLITH-%1").arg(i + 1), geometry, output}) != 0)
            return false;
    }
    return true;
}

namespace {

void waitUntilUnmanaged(xcb_connection_t* connection, xcb_window_t root, xcb_window_t probe)
{
    // The manager gave the probe the focus; when it lets the probe go it passes the focus on,
    // and a test's window that took the focus meanwhile would lose it. So the probe is gone
    // from the manager's list of clients before any test begins.
    const QByteArray name("_NET_CLIENT_LIST");
    const XcbReply<xcb_intern_atom_reply_t> atom(
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, uint16_t(name.size()), name.constData()), nullptr));
    if (!atom)
        return;
    const QDeadlineTimer deadline(3000);
    while (!deadline.hasExpired()) {
        const XcbReply<xcb_get_property_reply_t> list(xcb_get_property_reply(
            connection, xcb_get_property(connection, 0, root, atom->atom, XCB_ATOM_WINDOW, 0, 4096), nullptr));
        if (!list)
            return;
        const auto* windows = static_cast<const xcb_window_t*>(xcb_get_property_value(list.get()));
        const auto* end = windows + xcb_get_property_value_length(list.get()) / int(sizeof(xcb_window_t));
        if (std::find(windows, end, probe) == end)
            return;
        QThread::msleep(5);
    }
}

} // namespace

bool XvfbServer::waitForWindowManager()
{
    // The window manager announces itself before it manages windows; a window mapped in
    // between can stay unmanaged and never be exposed. So map probe windows until the manager
    // reparents one into a frame: a probe that fell into that gap is replaced by a fresh one.
    if (m_probes)
        xcb_disconnect(m_probes);
    m_probes = xcb_connect(m_display.toLocal8Bit().constData(), nullptr);
    xcb_connection_t* connection = m_probes;
    if (xcb_connection_has_error(connection))
        return false;
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    bool managed = false;
    QDeadlineTimer deadline(15000);
    while (!managed && !deadline.hasExpired()) {
        const xcb_window_t probe = xcb_generate_id(connection);
        const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        xcb_create_window(connection, XCB_COPY_FROM_PARENT, probe, screen->root, 0, 0, 16, 16, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_EVENT_MASK, &mask);
        xcb_map_window(connection, probe);
        xcb_flush(connection);
        QDeadlineTimer attempt(1000);
        while (!managed && !attempt.hasExpired()) {
            while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
                if ((event->response_type & 0x7f) == XCB_REPARENT_NOTIFY)
                    managed = true;
                std::free(event);
            }
            if (!managed)
                QThread::msleep(5);
        }
        xcb_destroy_window(connection, probe);
        xcb_flush(connection);
        if (managed)
            waitUntilUnmanaged(connection, screen->root, probe);
    }
    return managed;
}

bool XvfbServer::waitForPanel()
{
    // The panel is up once its bar is on screen.
    QDeadlineTimer deadline(15000);
    while (!deadline.hasExpired()) {
        QByteArray out;
        run(QStringLiteral("xdotool"),
            {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--class"), QStringLiteral("xfce4-panel")},
            &out);
        if (!out.trimmed().isEmpty())
            return true;
        QThread::msleep(20);
    }
    return false;
}

bool XvfbServer::waitForCompositor()
{
    // Each names the window that owns the compositing-manager selection after itself.
    const QByteArray name = m_options.picom ? "\"picom\"" : "\"xcompmgr\"";
    QDeadlineTimer deadline(10000);
    while (!deadline.hasExpired()) {
        QByteArray out;
        run(QStringLiteral("xwininfo"), {QStringLiteral("-root"), QStringLiteral("-children")}, &out);
        if (out.contains(name))
            return true;
        QThread::msleep(20);
    }
    return false;
}

int XvfbServer::run(const QString& program, const QStringList& arguments, QByteArray* output,
                    const QByteArray& input, QByteArray* errors) const
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), m_display);
    process.setProcessEnvironment(env);
    process.start(program, arguments);
    if (!process.waitForStarted(5000))
        return -1;
    if (!input.isEmpty())
        process.write(input);
    process.closeWriteChannel();
    if (!process.waitForFinished(15000)) {
        process.kill();
        process.waitForFinished(1000);
        return -1;
    }
    if (output)
        *output = process.readAllStandardOutput();
    if (errors)
        *errors = process.readAllStandardError();
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

namespace {
void terminate(pid_t& pid)
{
    if (pid <= 0)
        return;
    kill(pid, SIGTERM);
    for (int i = 0; i < 200; ++i) {
        if (waitpid(pid, nullptr, WNOHANG) == pid) {
            pid = -1;
            return;
        }
        usleep(10000);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    pid = -1;
}

// The services a bus started for the desktop (xfwm4's and the panel's settings store), below
// the bus's own helper, so not ours to wait for. Ended before the session directory goes: the
// settings store writes its files there as it ends.
void endBusServices(pid_t bus)
{
    if (bus <= 0)
        return;
    std::vector<qint64> services = ProcessStat::childrenOf(bus);
    for (std::size_t i = 0; i < services.size(); ++i) {
        for (qint64 grandchild : ProcessStat::childrenOf(services[i]))
            services.push_back(grandchild);
    }
    for (qint64 service : services)
        kill(pid_t(service), SIGTERM);
    QDeadlineTimer deadline(2000);
    const auto anyRunning = [&] {
        return std::any_of(services.begin(), services.end(), [](qint64 p) { return ProcessStat::running(p); });
    };
    while (anyRunning() && !deadline.hasExpired())
        QThread::msleep(10);
    for (qint64 service : services)
        if (ProcessStat::running(service))
            kill(pid_t(service), SIGKILL);
}
} // namespace

void XvfbServer::stop()
{
    terminate(m_compositor);
    terminate(m_panel);
    terminate(m_wm);
    endBusServices(m_bus);
    terminate(m_bus);
    terminate(m_xvfb);
    if (m_probes)
        xcb_disconnect(m_probes);
    m_probes = nullptr;
    m_busAddress.clear();
    m_sessionDir.reset();
}

} // namespace vorlith::test
