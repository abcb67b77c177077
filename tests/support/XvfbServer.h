#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

#include <string>
#include <vector>
#include <sys/types.h>

// xcb's own type, declared where <xcb/xcb.h> declares it: one inside our namespace would be a
// second, ambiguous beside it.
struct xcb_connection_t;

namespace vorlith::test {

// What the private X server looks like. Parsed from strings such as
// "monitors=2,scale=1.5,wm=openbox,compositor=1,width=1920,height=1080".
struct XvfbOptions {
    int monitors = 1;
    int width = 1920;  // of each monitor, in pixels
    int height = 1080;
    double scale = 1.0;        // written to Xft.dpi as 96 x scale
    bool windowManager = false; // openbox, or the one "wm=icewm" names
    // "openbox", "icewm", or a desktop's manager: "kwin", "mutter", "xfwm4", "i3" (see
    // XvfbServer::start for what each is given).
    std::string windowManagerProgram = "openbox";
    // "panel=1": xfce4-panel beside xfwm4, as the Xfce desktop has it.
    bool panel = false;
    // "compose=0": kwin without its compositing (it composites by default).
    bool compose = true;
    bool compositor = false;    // xcompmgr, or picom as below
    // "compositor=picom": picom with its shadows on and unfocused windows at 0.8 opacity, as
    // its sample configuration and many users' have it, instead of xcompmgr (which draws none
    // and dims nothing).
    bool picom = false;
    // "tcp=1": the server also listens on TCP, so "localhost:N" reaches it.
    bool tcp = false;
    // Extensions the server runs without, to reach the fallbacks ("without=RANDR+MIT-SHM").
    std::vector<std::string> without;

    bool lacks(const std::string& extension) const;

    static XvfbOptions parse(const std::string& text);
};

// A private `Xvfb -noreset` on a free display, with the monitors, scale, window manager and
// compositor the options ask for. Stops everything it started.
class XvfbServer {
public:
    XvfbServer() = default;
    ~XvfbServer();
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    bool start(const XvfbOptions& options);
    void stop();

    bool isRunning() const { return m_xvfb > 0; }
    // ":N"
    QString display() const { return m_display; }
    // The server's process (its memory is read by benchmarks); -1 when not running.
    pid_t pid() const { return m_xvfb; }
    // The window manager's and the compositor's processes (their processor time is read by
    // benchmarks); -1 when there is none.
    pid_t windowManagerPid() const { return m_wm; }
    pid_t compositorPid() const { return m_compositor; }
    const XvfbOptions& options() const { return m_options; }

    // Runs a command with DISPLAY set to this server; returns its exit status, its stdout in
    // `output` and its stderr in `errors`.
    int run(const QString& program, const QStringList& arguments, QByteArray* output = nullptr,
            const QByteArray& input = {}, QByteArray* errors = nullptr) const;

private:
    // Whether the window manager runs in a desktop session of its own (a private home,
    // runtime directory and session bus): kwin, mutter, xfwm4 and i3.
    static bool isDesktopManager(const XvfbOptions& options);
    // `environment`, when given, is the child's whole environment (DISPLAY included).
    pid_t spawn(const QString& program, const QStringList& arguments, int outputFd = -1,
                const std::vector<std::string>* environment = nullptr) const;
    static QString windowManagerExecutable(const XvfbOptions& options);
    QStringList windowManagerArguments(const XvfbOptions& options) const;
    bool startDesktopSession();
    std::vector<std::string> desktopEnvironment() const;
    bool configureMonitors();
    bool startWindowManager();
    bool waitForWindowManager();
    bool waitForPanel();
    bool waitForCompositor();

    XvfbOptions m_options;
    QString m_display;
    pid_t m_xvfb = -1;
    pid_t m_wm = -1;
    pid_t m_compositor = -1;
    // The desktop session of kwin, mutter, xfwm4 or i3: its directory, bus and panel.
    std::unique_ptr<QTemporaryDir> m_sessionDir;
    QByteArray m_busAddress;
    pid_t m_bus = -1;
    pid_t m_panel = -1;
    // The connection that probed the window manager, open until the server stops: the server
    // hands a closed connection's window ids to the next one, and a test's first window would
    // take the id of the probe the manager may still hold (kwin gave it the probe's size).
    xcb_connection_t* m_probes = nullptr;
};

} // namespace vorlith::test
