#include "app/shell/instance/InstanceFolder.h"

#include "app/shell/instance/InstanceChannel.h"
#include "app/base/SystemErrorText.h"

#include <QDir>
#include <QFile>

#include <cerrno>

#include <sys/stat.h>
#include <unistd.h>

namespace vorlith {

namespace {

QString failureOf(const QByteArray& folder, int error)
{
    return QStringLiteral("Vorlith 无法启动：无法在 %1 中建立只属于当前用户的文件夹（%2）。")
        .arg(QFile::decodeName(folder), systemErrorText::of(error));
}

QString inFolder(const QByteArray& folder, const QString& display)
{
    return QDir(QFile::decodeName(folder)).filePath(InstanceChannel::socketName(display));
}

} // namespace

bool InstanceFolder::isPrivate(const QByteArray& path, bool followLink)
{
    struct stat status {};
    const int found = followLink ? ::stat(path.constData(), &status) : ::lstat(path.constData(), &status);
    return found == 0 && S_ISDIR(status.st_mode) && status.st_uid == ::getuid() && (status.st_mode & 077) == 0;
}

bool InstanceFolder::mayHoldSocket(const QByteArray& socketPath, const QString& display)
{
    const qsizetype slash = socketPath.lastIndexOf('/');
    if (!socketPath.startsWith('/') || slash < 0)
        return false;
    const QByteArray name = socketPath.mid(slash + 1);
    const QByteArray folder = slash == 0 ? QByteArray("/") : socketPath.left(slash);
    // The runtime folder the session names may be a link to a private folder: one of this user's.
    return name == QFile::encodeName(InstanceChannel::socketName(display)) && isPrivate(folder, true);
}

InstanceFolder::SocketFile InstanceFolder::socketFile(const QByteArray& socketPath)
{
    struct stat status {};
    if (::lstat(socketPath.constData(), &status) != 0)
        return errno == ENOENT ? SocketFile::absent : SocketFile::other;
    return S_ISSOCK(status.st_mode) && status.st_uid == ::getuid() ? SocketFile::ours : SocketFile::other;
}

InstanceFolder::Choice InstanceFolder::socketPath(const QString& display, const QProcessEnvironment& environment)
{
    const QByteArray runtime = QFile::encodeName(environment.value(QStringLiteral("XDG_RUNTIME_DIR")));
    if (runtime.startsWith('/') && isPrivate(runtime, true))
        return {inFolder(runtime, display), {}};

    const QByteArray temporary = QFile::encodeName(environment.value(QStringLiteral("TMPDIR"), QStringLiteral("/tmp")));
    const QByteArray base = (temporary.startsWith('/') ? temporary : QByteArray("/tmp")) + "/vorlith-" +
                            QByteArray::number(quint64(::getuid()));
    // Made with no access for others from the start; one that was there is used only when it
    // is ours alone. Another user may have made it first: then a name no one can foresee.
    if (::mkdir(base.constData(), 0700) != 0 && errno != EEXIST)
        return {{}, failureOf(base, errno)};
    if (isPrivate(base))
        return {inFolder(base, display), {}};
    QByteArray fresh = base + "-XXXXXX";
    if (!::mkdtemp(fresh.data()))
        return {{}, failureOf(fresh, errno)};
    return {inFolder(fresh, display), {}};
}

} // namespace vorlith
