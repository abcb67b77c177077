#include "app/base/SystemErrorText.h"

#include <cerrno>

namespace vorlith::systemErrorText {

QString of(int error)
{
    switch (error) {
    case EACCES:
    case EPERM:
        return QStringLiteral("没有权限");
    case ENOENT:
        return QStringLiteral("文件或文件夹不存在");
    case ENOTDIR:
        return QStringLiteral("路径中的一项不是文件夹");
    case EISDIR:
        return QStringLiteral("这是一个文件夹");
    case EEXIST:
        return QStringLiteral("已存在同名的文件");
    case EROFS:
        return QStringLiteral("该位置是只读的");
    case ENOSPC:
        return QStringLiteral("磁盘空间不足");
    case EDQUOT:
        return QStringLiteral("超出磁盘配额");
    case EMFILE:
    case ENFILE:
        return QStringLiteral("打开的文件过多");
    case ELOOP:
        return QStringLiteral("符号链接层数过多");
    case ENAMETOOLONG:
        return QStringLiteral("路径过长");
    case EADDRINUSE:
        return QStringLiteral("地址已被占用");
    case ENOMEM:
    case ENOBUFS:
        return QStringLiteral("内存不足");
    case EIO:
        return QStringLiteral("读写磁盘时出错");
    case EBUSY:
    case ETXTBSY:
        return QStringLiteral("文件正被占用");
    default:
        return QStringLiteral("错误代码 %1").arg(error);
    }
}

} // namespace vorlith::systemErrorText
