#include "app/base/SystemErrorText.h"

#include <cerrno>

namespace vorlith::systemErrorText {

namespace {

// The one table. Each row: an error (and a second of the same meaning), its phrase, and a
// save's sharper words: none where the phrase says it as well, empty where the phrase would
// mislead in a save, which then gives the number.
struct Row {
    int error;
    int sameError;
    const char* phrase;
    const char* inSave;
};

constexpr int none = -1;

constexpr Row rows[] = {
    {EACCES, EPERM, "没有权限", "没有写入该位置的权限"},
    {ENOENT, none, "文件或文件夹不存在", "目标文件夹不存在"},
    {ENOTDIR, none, "路径中的一项不是文件夹", "目标文件夹不存在"},
    {EISDIR, none, "这是一个文件夹", "已有同名的文件夹"},
    // In a save, every spare name beside the file taken (staging, kept copies): not the user's.
    {EEXIST, none, "已存在同名的文件", ""},
    {EROFS, none, "该位置是只读的", nullptr},
    {ENOSPC, none, "磁盘空间不足", nullptr},
    {EDQUOT, none, "超出磁盘配额", nullptr},
    {EMFILE, ENFILE, "打开的文件过多", nullptr},
    {ELOOP, none, "符号链接层数过多", nullptr},
    {ENAMETOOLONG, none, "路径过长", "文件名或路径过长"},
    {EADDRINUSE, none, "地址已被占用", ""},
    {ENOMEM, ENOBUFS, "内存不足", nullptr},
    {EIO, none, "读写磁盘时出错", nullptr},
    {EBUSY, ETXTBSY, "文件正被占用", nullptr},
    {EXDEV, none, nullptr, "无法在不同的磁盘之间替换文件"},
};

const char* phraseOf(int error, Context context)
{
    for (const Row& row : rows) {
        if (error != row.error && error != row.sameError)
            continue;
        return context == Context::save && row.inSave ? row.inSave : row.phrase;
    }
    return nullptr;
}

} // namespace

QString of(int error, Context context)
{
    const char* phrase = error == none ? nullptr : phraseOf(error, context);
    if (phrase && *phrase)
        return QString::fromUtf8(phrase);
    return context == Context::save ? QStringLiteral("无法写入文件（错误代码 %1）").arg(error)
                                    : QStringLiteral("错误代码 %1").arg(error);
}

} // namespace vorlith::systemErrorText
