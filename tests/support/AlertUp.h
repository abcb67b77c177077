#pragma once

// This process's alerts, as the X11 tests that show them through the real presenter read them.

#include "app/base/AlertDialog.h"
#include "platform/AlertPresenter.h"

#include <QApplication>
#include <QWindow>

namespace vorlith::test {

// The alert this process shows now, if one is.
inline AlertDialog* alertUp()
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<AlertDialog*>(widget); dialog && dialog->isVisible())
            return dialog;
    return nullptr;
}

// The alert is on the screen: the window manager has mapped it.
inline bool alertOnScreen()
{
    AlertDialog* alert = alertUp();
    return alert && alert->windowHandle() && alert->windowHandle()->isExposed();
}

// The launch's question whether to check for updates, as the program asks it: nobody asked for
// it, Escape is "手动检查", and nothing typed or clicked as it came up answers it.
inline Alert updateQuestion()
{
    return {.message = QStringLiteral("允许自动检查 Vorlith 更新？"),
            .informativeText = QStringLiteral("只检查新版本，不会自动安装。你也可以随时从菜单检查更新。"),
            .buttons = {QStringLiteral("允许"), QStringLiteral("手动检查")},
            .escapeButton = 1,
            .mayGoUnanswered = true,
            .unasked = true,
            .guarded = true};
}

} // namespace vorlith::test
