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

// Presses the one button of the program's own notice window ("知道了", at its bottom right,
// as the alerts have it): the notice takes no keyboard, so no key reaches it.
bool pressProgramNoticeButton();

} // namespace vorlith::test
