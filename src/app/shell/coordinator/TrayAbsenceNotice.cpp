/*
 * Waits `grace` after construction, then presents the notice once if no tray host shows the icon.
 * While `canPresent` refuses, it keeps looking again every second. `m_said` latches that single
 * presentation, and `trayHostAppeared` withdraws only what was actually presented. `message` and
 * `detail` build the notice text.
 */
#include "app/shell/coordinator/TrayAbsenceNotice.h"

#include <QStringList>
#include <QTimer>

namespace vorlith {

namespace {

// How often it looks again while an alert is up.
constexpr std::chrono::milliseconds retry{1000};

} // namespace

TrayAbsenceNotice::TrayAbsenceNotice(std::chrono::milliseconds grace, Hooks hooks, QObject* parent)
    : QObject(parent), m_hooks(std::move(hooks)), m_timer(new QTimer(this))
{
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, &TrayAbsenceNotice::look);
    m_timer->start(grace);
}

void TrayAbsenceNotice::look()
{
    if (m_said || (m_hooks.trayShown && m_hooks.trayShown()))
        return; // a tray came in time: nothing to say, now or later
    // An absent `canPresent` hook counts as permission. A refusal re-arms the single-shot timer at
    // the retry period instead of giving up.
    if (m_hooks.canPresent && !m_hooks.canPresent()) {
        m_timer->start(retry);
        return;
    }
    m_said = true;
    if (m_hooks.present)
        m_hooks.present();
}

void TrayAbsenceNotice::trayHostAppeared()
{
    if (m_said && m_hooks.withdraw)
        m_hooks.withdraw();
}

QString TrayAbsenceNotice::message() { return QStringLiteral("没有找到系统托盘"); }

QString TrayAbsenceNotice::detail(const QString& captureChord, const QString& pinChord)
{
    QStringList working;
    if (!captureChord.isEmpty())
        working << QStringLiteral("截图（%1）").arg(captureChord);
    if (!pinChord.isEmpty())
        working << QStringLiteral("置顶图片（%1）").arg(pinChord);
    // With both labels empty, the hot-key sentence is dropped and only the opening and closing
    // sentences remain. With one label, the join adds no connective.
    const QString chords =
        working.isEmpty() ? QString() : working.join(QStringLiteral("和")) + QStringLiteral("快捷键照常可用，");
    return QStringLiteral("Vorlith 已在运行，但当前桌面没有系统托盘，所以看不到它的图标。") + chords
        + QStringLiteral("再次运行 vorlith 可打开菜单；托盘出现后图标会自动显示。");
}

} // namespace vorlith
