#pragma once

#include "platform/x11/X11ManagerShadows.h"

#include <QImage>
#include <QObject>

#include <string>
#include <unordered_map>

#include <xcb/xproto.h>

class QWidget;

namespace vorlith {

// What some windows of ours tell window managers and compositors through properties of their
// native windows. The properties are written again whenever a widget's native window is made
// anew (a pin's ring lets its own go while hidden) and whenever the window is shown: a window
// manager erases the desktop and the states of a window it lets go, so a pin's toolbar panel
// shown for a second edit would otherwise be in the task bar again; and Qt deletes the opacity
// of a window whose fade has ended.
class X11WindowHints final : public QObject {
public:
    using QObject::QObject;

    // The window draws its own shadow, or none (a pin's image, ring, panels, strip and badge, a
    // toast, a hint panel). A compositor's shadow under a translucent margin or a shaped window
    // is a dark box: picom darkened the image beneath a pin's ring to a quarter of its light.
    void dropCompositorShadow(QWidget* window);
    // On every desktop, out of the task bar and the pager.
    void keepOnAllDesktops(QWidget* window);
    // Shown as drawn, however a compositor treats windows without the focus: picom's common
    // `inactive-opacity` made an unfocused pin show the windows beneath it, and a capture
    // copied the blend. Left alone while Qt fades the window (its opacity below 1).
    void keepOpaque(QWidget* window);
    // A managed window of ours that stands on its own (a pin): a normal window to a window
    // manager that reads the first type it knows, which keeps it shown whichever program is
    // active. KWin hides an inactive program's utility windows, and Qt names every tool window
    // one. A utility window too, after that: i3 floats a window that names one anywhere in its
    // list, where it would tile a normal one.
    void keepShownWhileInactive(QWidget* window);
    // Told once the window has been shown: a window kept shown while inactive stands on its own,
    // transient for nothing. Qt names every tool window transient for the program's group as it
    // maps it, and a window manager keeps a group's transients in the order they came: KWin
    // kept each newer pin above the older ones, so a clicked pin had the keyboard and stayed
    // covered, whatever raise was asked. Our dialogs stay transient, above the pins.
    void shown(QWidget* window);
    // The shadow a compositing window manager draws beneath the window (X11ManagerShadows);
    // a null image takes it away.
    void handShadow(QWidget* window, const QImage& shadow, int reach);
    // Writes again what Qt wrote over when the window's flags changed on its QWindow alone (Qt
    // writes its own type list then: the types named on the window first, normal and utility,
    // then the KDE override type of a frameless window and the normal type again).
    void flagsChanged(QWidget* window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    enum Hint : unsigned { noShadow = 1, allDesktops = 2, opaque = 4, shownWhileInactive = 8, handedShadow = 16 };
    struct HandedShadow {
        QImage image;
        int reach = 0;
    };
    void watch(QWidget* window, Hint hint);
    void writeShadowHints(QWidget* window);
    void writeDesktopHints(QWidget* window);
    void writeOpacity(QWidget* window);
    void writeWindowType(QWidget* window);
    void writeHandedShadow(QWidget* window);
    xcb_atom_t atom(xcb_connection_t* c, const char* name);

    std::unordered_map<const QObject*, unsigned> m_hints;
    std::unordered_map<const QObject*, HandedShadow> m_shadows;
    X11ManagerShadows m_managerShadows;
    std::unordered_map<std::string, xcb_atom_t> m_atoms;
};

} // namespace vorlith
