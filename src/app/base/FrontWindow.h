#pragma once

class QWidget;

namespace vorlith {

class FloatingWindows;

// Shows one of our managed windows (About, settings, update) in front, with the keyboard: through
// the window kit, which keeps it above the pins (they stay on top of every other program's
// window) until the user turns to another window (FloatingWindows::showAsked). Without a kit,
// as Qt shows it: normal again when the window manager had minimised it, raised, activated (a
// minimised window counts as shown, so showing and raising it alone would leave it iconic).
void showInFront(QWidget& window, FloatingWindows* windows);
// Shows it without the keyboard, for a window the user did not ask for (a background check's
// find): in front as well, beside the program they type into, mapped with no user time and
// never activated; a click gives it the keyboard (FloatingWindows::showUnasked).
void showWithoutKeyboard(QWidget& window, FloatingWindows* windows);

} // namespace vorlith
