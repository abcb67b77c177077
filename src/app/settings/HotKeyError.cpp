#include "app/settings/HotKeyError.h"

#include "platform/UnavailableHotKeyRegistrar.h"

namespace vorlith {

HotKeyError::HotKeyError(int code, const QString& description)
    : std::runtime_error(description.toStdString()), m_code(code)
{
}

HotKeyError HotKeyError::duplicateChord()
{
    return HotKeyError(duplicateChordCode, QStringLiteral("截图和图片置顶不能使用相同快捷键，请修改其中一项。"));
}

HotKeyError HotKeyError::systemRefused(int status)
{
    // A session without global grabs refuses every chord: another key would be refused too.
    if (status == UnavailableHotKeyRegistrar::status)
        return HotKeyError(status, noGlobalGrabsReason());
    return HotKeyError(status, QStringLiteral("无法注册该快捷键，可能已被系统或其他应用占用。请换一个按键。"));
}

QString HotKeyError::noGlobalGrabsReason()
{
    return QStringLiteral("Wayland 会话不允许 X11 程序使用全局快捷键。");
}

} // namespace vorlith
