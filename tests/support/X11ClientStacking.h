#pragma once

#include <QtGlobal>

#include <vector>

namespace vorlith::test {

// The window manager's _NET_CLIENT_LIST_STACKING on the test's X server, bottom first; empty
// without a window manager.
std::vector<quint64> clientStacking();

// The root window's children as the server stacks them, bottom first: override-redirect
// windows, and the window manager's frames of the others.
std::vector<quint64> rootStacking();

} // namespace vorlith::test
