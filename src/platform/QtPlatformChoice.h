#pragma once

#include <QByteArray>

namespace vorlith::QtPlatformChoice {

// The Qt platform this program runs on, given what QT_QPA_PLATFORM names (empty when unset).
// Every layer of ours speaks X11 and the program starts only with an X display, so it is xcb
// whatever the session names: a session-wide "wayland" or "wayland;xcb" would leave pins and
// the tray without an X connection, "offscreen" would leave every window unseen. An xcb
// choice with its own options is kept as it stands.
[[nodiscard]] QByteArray forX11Display(const QByteArray& named);

} // namespace vorlith::QtPlatformChoice
