/*
 * Records what the code under test asks of floating windows and mirrors it onto Qt widgets.
 * `m_placed` keeps each window's level, focus, click-through and input region; `m_order` keeps the
 * stacking; `m_satellites` groups satellites under their owners; `m_holders` lists keyboard
 * holders oldest first. `stacking` and `frontToBack` join the order with the satellite groups, and
 * `underPointer` hit-tests along that result. Showing or raising a window that owns satellites
 * queues at most one restack report per turn of the event loop.
 */
#include "support/FakeFloatingWindows.h"

#include <QCoreApplication>

#include <algorithm>
#include <utility>

namespace vorlith::test {

// A linear search; the first matching entry wins, and a window never placed gives null.
FakeFloatingWindows::Placed* FakeFloatingWindows::find(const QWidget* window)
{
    for (Placed& each : m_placed)
        if (each.window == window)
            return &each;
    return nullptr;
}

const FakeFloatingWindows::Placed* FakeFloatingWindows::placed(const QWidget* window) const
{
    for (const Placed& each : m_placed)
        if (each.window == window)
            return &each;
    return nullptr;
}

void FakeFloatingWindows::place(QWidget* window, WindowLevel level, bool takesFocus)
{
    window->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
    window->setAttribute(Qt::WA_ShowWithoutActivating, !takesFocus);
    // Placing again keeps the earlier click-through but takes the new level and focus and drops
    // any dialog parent and input region.
    if (Placed* existing = find(window))
        *existing = {window, level, takesFocus, existing->clickThrough, {}};
    else
        m_placed.push_back({window, level, takesFocus, false, {}});
    m_order.add(window, level);
}

void FakeFloatingWindows::placeDialog(QWidget* dialog, QWidget* parent, WindowLevel level)
{
    // Always appends, so a dialog placed twice has two entries and `find` sees the first.
    m_placed.push_back({dialog, level, true, false, parent});
    m_order.addDialog(dialog, parent, level);
}

void FakeFloatingWindows::setLevel(QWidget* window, WindowLevel level)
{
    if (Placed* entry = find(window))
        entry->level = level;
    // The stacking order gets the level even for a window not in `m_placed`.
    m_order.setLevel(window, level);
}

void FakeFloatingWindows::show(QWidget* window)
{
    ++showCount;
    window->show();
    m_order.raised(window);
    restackedLater(window);
}

void FakeFloatingWindows::showAsked(QWidget* window)
{
    ++askedShowCount;
    // In front of the pins, raised last, with the keyboard.
    if (Placed* entry = find(window))
        entry->level = WindowLevel::pin;
    else
        m_placed.push_back({window, WindowLevel::pin, true, false, {}});
    // A window the order does not know yet is added at pin level rather than moved.
    if (m_order.contains(window))
        m_order.setLevel(window, WindowLevel::pin);
    else
        m_order.add(window, WindowLevel::pin);
    window->show();
    activate(window);
}

void FakeFloatingWindows::showUnasked(QWidget* window)
{
    ++unaskedShowCount;
    window->setAttribute(Qt::WA_ShowWithoutActivating, true);
    window->show();
}

void FakeFloatingWindows::raise(QWidget* window)
{
    ++raiseCount;
    m_order.raised(window);
    restackedLater(window);
}

void FakeFloatingWindows::restackedLater(const QWidget* window)
{
    const bool owner = std::any_of(m_satellites.begin(), m_satellites.end(),
                                   [window](const Satellites& group) { return group.owner == window; });
    // `std::exchange` sets the flag and returns the old value, so a second show or raise in the
    // same turn queues nothing; windows that own no satellites never queue a report.
    if (!owner || std::exchange(m_restackQueued, true))
        return;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before reporting, so a handler that raises an owner again can queue the next
            // report.
            m_restackQueued = false;
            reportRestacked();
        },
        Qt::QueuedConnection);
}

void FakeFloatingWindows::setClickThrough(QWidget* window, bool clickThrough)
{
    if (Placed* entry = find(window)) {
        entry->clickThrough = clickThrough;
        // Click-through replaces any input region, so once click-through is turned off the window
        // takes the pointer wherever it is drawn.
        entry->input.reset();
    }
    window->setAttribute(Qt::WA_TransparentForMouseEvents, clickThrough);
}

void FakeFloatingWindows::setInputRegion(QWidget* window, const std::optional<QRegion>& region)
{
    if (Placed* entry = find(window))
        entry->input = region;
}

void FakeFloatingWindows::activate(QWidget* window)
{
    activations.emplace_back(window);
    m_order.raised(window);
    window->activateWindow();
}

void FakeFloatingWindows::setPixelGeometry(QWidget* window, const QRect& pixels)
{
    pixelGeometries.emplace_back(window, pixels);
}

void FakeFloatingWindows::holdKeyboard(QWidget* window)
{
    // Drops destroyed holders and any earlier entry for this window before appending, so holding
    // twice leaves one entry, at the end.
    std::erase_if(m_holders, [window](const QPointer<QWidget>& each) { return !each || each == window; });
    m_holders.emplace_back(window);
}

void FakeFloatingWindows::releaseKeyboard(QWidget* window)
{
    std::erase_if(m_holders, [window](const QPointer<QWidget>& each) { return !each || each == window; });
}

QWidget* FakeFloatingWindows::keyboardGrabWindow() const
{
    return grabRefused ? nullptr : keyboardHolder();
}

QWidget* FakeFloatingWindows::keyboardHolder() const
{
    // Newest first, skipping destroyed or hidden holders: with A then B held and B hidden, A is
    // returned.
    for (auto each = m_holders.rbegin(); each != m_holders.rend(); ++each)
        if (*each && (*each)->isVisible())
            return *each;
    return nullptr;
}

void FakeFloatingWindows::attachSatellite(QWidget* window, QWidget* owner)
{
    window->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus);
    window->setAttribute(Qt::WA_ShowWithoutActivating);
    // Satellites are recorded at pin level, without focus, with the owner stored as parent.
    m_placed.push_back({window, WindowLevel::pin, false, false, owner});
    for (Satellites& group : m_satellites)
        if (group.owner == owner) {
            group.windows.emplace_back(window);
            return;
        }
    m_satellites.push_back({owner, {window}});
}

// Only counted; `stacking` does not change.
void FakeFloatingWindows::restackSatellites(QWidget*)
{
    ++satelliteRestacks;
}

QWidget* FakeFloatingWindows::satelliteOwner(const QWidget* window) const
{
    for (const Satellites& group : m_satellites)
        for (const QPointer<QWidget>& each : group.windows)
            if (each == window)
                return group.owner;
    return nullptr;
}

std::vector<QWidget*> FakeFloatingWindows::stacking() const
{
    std::vector<QWidget*> result;
    // Each owner's live satellites follow it directly; satellites of an owner absent from
    // `m_order` never appear.
    for (QWidget* window : m_order.ordered()) {
        result.push_back(window);
        for (const Satellites& group : m_satellites)
            if (group.owner == window)
                for (const QPointer<QWidget>& each : group.windows)
                    if (each)
                        result.push_back(each);
    }
    return result;
}

std::vector<QWidget*> FakeFloatingWindows::frontToBack() const
{
    std::vector<QWidget*> result;
    for (QWidget* window : stacking())
        if (window->isVisible())
            result.insert(result.begin(), window);
    return result;
}

bool FakeFloatingWindows::underPointer(QWidget* owner) const
{
    const std::optional<QPoint> at = pointer ? pointer() : std::nullopt;
    if (!at || !owner)
        return false;
    for (QWidget* window : frontToBack()) {
        const Placed* entry = placed(window);
        // The pointer relative to the window: pointer at (110, 60) over a window at (100, 50)
        // gives (10, 10), the coordinates the mask and input region use.
        const QPoint inside = *at - window->geometry().topLeft();
        // Windows that would not take the click there are passed over; the first one that would
        // decides, so a different window in front of the owner gives false.
        if ((entry && entry->clickThrough) || !window->geometry().contains(*at)
            || (!window->mask().isEmpty() && !window->mask().contains(inside))
            || (entry && entry->input && !entry->input->contains(inside)))
            continue;
        return window == owner || satelliteOwner(window) == owner;
    }
    return false;
}

void FakeFloatingWindows::report(QWidget* window, const QPoint& topLeft)
{
    // Qt takes the position before the signal, so listeners read the new geometry.
    window->move(topLeft);
    emit windowReported(window, topLeft);
}

void FakeFloatingWindows::setCompositor(bool running)
{
    // An unchanged state emits nothing.
    if (running == m_compositor)
        return;
    m_compositor = running;
    emit compositorChanged(running);
}

} // namespace vorlith::test
