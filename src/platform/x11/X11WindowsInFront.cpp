#include "platform/x11/X11WindowsInFront.h"

#include "platform/WindowStackOrder.h"
#include "platform/x11/X11SatelliteConcealment.h"
#include "platform/x11/X11WindowActivation.h"
#include "platform/x11/X11WindowLevels.h"
#include "platform/x11/XcbConnection.h"

#include <QEvent>

#include <algorithm>

namespace vorlith {

X11WindowsInFront::X11WindowsInFront(WindowStackOrder& order, X11WindowLevels& levels, XcbConnection* xcb,
                                     X11SatelliteConcealment* concealment, X11WindowActivation& activation,
                                     QObject* parent)
    : QObject(parent), m_order(order), m_levels(levels), m_xcb(xcb), m_concealment(concealment),
      m_activation(activation)
{
}

X11WindowsInFront::Keyboard X11WindowsInFront::keyboardNow() const
{
    if (!m_xcb)
        return {};
    Keyboard keyboard;
    keyboard.ours = m_activation.keyboardWindow(&keyboard.focus);
    keyboard.topLevel = keyboard.focus != XCB_WINDOW_NONE ? m_xcb->topLevelOf(keyboard.focus) : uint32_t(XCB_WINDOW_NONE);
    return keyboard;
}

void X11WindowsInFront::bringInFront(QWidget* window, bool asked)
{
    if (!window)
        return;
    if (window->isMinimized())
        window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    // At the pins' level before it is mapped: the window manager reads its layer then.
    standInFront(window, keyboardNow());
    // One nobody asked for is mapped with no user time and taking no input until the server
    // has it mapped (icewm gives every new window that takes input the keyboard).
    window->setAttribute(Qt::WA_ShowWithoutActivating, !asked);
}

void X11WindowsInFront::placeDialog(QWidget* dialog, WindowLevel level)
{
    // An alert or the review that goes with the keyboard gives it back where it came from.
    if (windowLevel::rank(level) <= windowLevel::rank(WindowLevel::pin) || windowLevel::bypassesWindowManager(level))
        return;
    returnKeyboard(dialog, keyboardNow());
    // One shown taking the keyboard has it next, not the window a dialog that has just gone
    // gives it back to.
    if (!dialog->testAttribute(Qt::WA_ShowWithoutActivating))
        m_activation.keyboardComing();
}

X11WindowsInFront::Entry* X11WindowsInFront::find(const QWidget* window)
{
    std::erase_if(m_entries, [](const Entry& entry) { return !entry.window; });
    for (Entry& entry : m_entries)
        if (entry.window == window)
            return &entry;
    return nullptr;
}

void X11WindowsInFront::standInFront(QWidget* window, const Keyboard& keyboard)
{
    if (!window)
        return;
    Entry* entry = find(window);
    if (!entry) {
        // An ordinary window joins our order, where its level says where it stands.
        if (!m_order.contains(window))
            m_order.add(window, WindowLevel::normal);
        // On top from its first show; a window placed so already keeps its flags. (One whose
        // native window exists takes them on its QWindow, which Qt may answer with a new native
        // window at its next show: every window shown so is made at its first show or placed.)
        if (!window->windowFlags().testFlag(Qt::WindowStaysOnTopHint)) {
            if (window->testAttribute(Qt::WA_WState_Created))
                m_levels.setLevel(window, WindowLevel::pin);
            else
                window->setWindowFlag(Qt::WindowStaysOnTopHint, true);
        }
        window->installEventFilter(this);
        m_entries.push_back({window});
        entry = &m_entries.back();
        entry->inFront = true; // as Qt will map it
    }
    entry->keyboardWhenBrought = keyboard.topLevel;
    entry->keyboardMoved = false;
    if (!keyboard.ours || !within(keyboard.ours, window))
        entry->keyboardBefore = keyboard.focus;
    setInFront(*entry, true);
    m_keyboard = keyboard;
}

void X11WindowsInFront::returnKeyboard(QWidget* dialog, const Keyboard& keyboard)
{
    if (!dialog || find(dialog))
        return;
    dialog->installEventFilter(this);
    m_entries.push_back({dialog});
    Entry& entry = m_entries.back();
    entry.inFront = true;
    entry.kept = true;
    if (!keyboard.ours || !within(keyboard.ours, dialog))
        entry.keyboardBefore = keyboard.focus;
    m_keyboard = keyboard;
}

void X11WindowsInFront::noteKeyboard()
{
    if (!m_xcb)
        return;
    const Keyboard keyboard = keyboardNow();
    std::erase_if(m_entries, [](const Entry& entry) { return !entry.window; });
    for (Entry& entry : m_entries) {
        if (!entry.window->isVisible())
            continue;
        const bool into = keyboard.ours && within(keyboard.ours, entry.window);
        // Come from another window: the one it goes back to when this one goes.
        if (into && (!m_keyboard.ours || !within(m_keyboard.ours, entry.window)))
            entry.keyboardBefore = m_keyboard.focus;
        entry.keyboardMoved = entry.keyboardMoved || into || keyboard.topLevel != entry.keyboardWhenBrought;
    }
    m_keyboard = keyboard;
}

void X11WindowsInFront::followKeyboard()
{
    if (!m_xcb)
        return;
    std::erase_if(m_entries, [](const Entry& entry) { return !entry.window; });
    for (Entry& entry : m_entries) {
        if (!entry.window->isVisible() || entry.kept)
            continue;
        if (m_keyboard.ours && within(m_keyboard.ours, entry.window))
            setInFront(entry, true);
        else if (entry.keyboardMoved)
            setInFront(entry, false);
    }
}

bool X11WindowsInFront::within(const QWidget* focused, const QWidget* window)
{
    for (const QWidget* each = focused; each; each = each->parentWidget())
        if (each == window)
            return true;
    return false;
}

void X11WindowsInFront::setInFront(Entry& entry, bool inFront)
{
    m_order.setLevel(entry.window, inFront ? WindowLevel::pin : WindowLevel::normal);
    if (m_concealment) {
        if (inFront)
            m_concealment->concealWhileShown(entry.window);
        else
            m_concealment->endConcealment(entry.window);
    }
    if (entry.inFront == inFront)
        return;
    entry.inFront = inFront;
    // Shown: the window manager keeps it in its layer above others, or not. Hidden, it is mapped
    // again as Qt's flags say, above others, when it is shown.
    if (m_xcb && entry.window->isVisible() && entry.window->testAttribute(Qt::WA_WState_Created))
        XcbConnection::askWindowState(m_xcb->get(), xcb_window_t(entry.window->winId()), m_xcb->atom("_NET_WM_STATE"),
                                      m_xcb->atom("_NET_WM_STATE_ABOVE"), inFront);
}

bool X11WindowsInFront::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::Hide)
        return QObject::eventFilter(watched, event);
    Entry* entry = find(qobject_cast<QWidget*>(watched));
    if (!entry)
        return QObject::eventFilter(watched, event);
    // Hidden, it is mapped again as Qt's flags say, above others, whoever shows it.
    if (!entry->kept)
        setInFront(*entry, true);
    // It had the keyboard as it went (as the server said last): back where it was before, once
    // the hide is done.
    if (m_keyboard.ours && within(m_keyboard.ours, entry->window))
        m_activation.giveBack(entry->keyboardBefore);
    return QObject::eventFilter(watched, event);
}

} // namespace vorlith
