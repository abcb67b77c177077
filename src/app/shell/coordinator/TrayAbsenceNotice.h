#pragma once

#include <QObject>
#include <QString>

#include <chrono>
#include <functional>

class QTimer;

namespace vorlith {

// The word said when no tray host shows the program's icon a few seconds after launch (a bare
// window manager, a desktop without a tray): otherwise the program runs, holds its hot keys and
// shows nothing, and its user believes it failed to start. Said once while the process runs,
// never while another alert is up; the icon docks by itself whenever a host comes, and then what
// was said is taken back.
class TrayAbsenceNotice : public QObject {
    Q_OBJECT
public:
    struct Hooks {
        std::function<bool()> trayShown;  // a tray host shows the icon now
        std::function<bool()> canPresent; // no alert is up and no quit waits
        std::function<void()> present;    // says it
        std::function<void()> withdraw;   // takes back what was said
    };

    // Looks `grace` after it is made.
    TrayAbsenceNotice(std::chrono::milliseconds grace, Hooks hooks, QObject* parent = nullptr);

    bool said() const { return m_said; }
    // A tray host came and shows the icon: a notice that says none was found goes.
    void trayHostAppeared();

    static QString message(); // "没有找到系统托盘"
    // What works without the icon: the hot keys the system holds for us, by their labels (an
    // empty label: that one does not work), and a second start.
    static QString detail(const QString& captureChord, const QString& pinChord);

private:
    void look();

    Hooks m_hooks;
    QTimer* m_timer;
    bool m_said = false;
};

} // namespace vorlith
