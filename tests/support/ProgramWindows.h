#pragma once

// The vorlith program's windows as the test's private X server shows them, read with xdotool
// and xwininfo.

namespace vorlith::test {

// Its capture overlays: visible override-redirect windows exactly as wide as a monitor
// (`monitorWidth` pixels).
int programOverlaysShown(int monitorWidth);

// A menu of the program is up: a viewable override-redirect window of the program, wider than
// the tray icon and narrower than the alerts.
bool programMenuShown();

// A menu of the program is up and takes the keys: it holds the keyboard. Between the two a
// loaded machine can take a while, and keys typed meanwhile go to whatever had the focus.
bool programMenuTakesKeys();

// Some client holds the keyboard (an open menu's grab). Asked without taking it: the probe's
// grab is for a window that is not mapped, which the server refuses as not viewable unless
// another client's grab refuses it first.
bool keyboardGrabbedElsewhere();

} // namespace vorlith::test
