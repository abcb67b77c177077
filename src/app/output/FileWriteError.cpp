#include "app/output/FileWriteError.h"

#include "app/base/SystemErrorText.h"

#include <cerrno>

namespace vorlith {

FileWriteError::FileWriteError(const QString& description, int errorNumber)
    : std::runtime_error(description.toStdString()), m_errorNumber(errorNumber)
{
}

FileWriteError FileWriteError::fromErrno(int error)
{
    return FileWriteError(describe(error), error);
}

QString FileWriteError::cannotCreateIn()
{
    return QStringLiteral("无法在该文件夹中创建文件。");
}

QString FileWriteError::describe(int error)
{
    // Where a save's own words are sharper than the system's they are used; otherwise the
    // sentence is the system error's phrase.
    switch (error) {
    case EACCES:
    case EPERM:
        return QStringLiteral("没有写入该位置的权限。");
    case ENOENT:
    case ENOTDIR:
        return QStringLiteral("目标文件夹不存在。");
    case EISDIR:
        return QStringLiteral("已有同名的文件夹。");
    case ENAMETOOLONG:
        return QStringLiteral("文件名或路径过长。");
    case EXDEV:
        return QStringLiteral("无法在不同的磁盘之间替换文件。");
    case ENOSPC:
    case EDQUOT:
    case EROFS:
    case EIO:
    case EBUSY:
    case ETXTBSY:
        return systemErrorText::of(error) + QStringLiteral("。");
    default:
        return QStringLiteral("无法写入文件（错误代码 %1）。").arg(error);
    }
}

} // namespace vorlith
