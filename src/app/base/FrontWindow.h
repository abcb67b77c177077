#pragma once

class QWidget;

namespace vorlith {

// Shows one of our managed windows (About, settings, update) in front: normal again when the
// window manager had minimised it, raised, with the keyboard. A minimised window counts as
// shown, so showing and raising it alone would leave it iconic, and Qt keeps its activation
// waiting until it is mapped again.
void showInFront(QWidget& window);
// Shows it without the keyboard, for a window the user did not ask for (a background check's
// find): raised beside the program they type into, mapped with no user time and never
// activated; a click gives it the keyboard.
void showWithoutKeyboard(QWidget& window);

} // namespace vorlith
