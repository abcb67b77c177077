/*
 * Maps a DISPLAY value to the file name of its socket, and builds and reads the one-line JSON
 * messages that pass through that socket. readDisplay parses the value once. displayIdentity,
 * localNameOf and socketName build on it, so every spelling of one display reaches one name.
 * encode and decode frame one object per line, the request and reply builders give the fields a
 * fixed shape, and peerUid reads the user id of a connected peer.
 */
#include "app/shell/instance/InstanceChannel.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSysInfo>

#include <sys/socket.h>

namespace vorlith::InstanceChannel {

namespace {

struct DisplayName {
    QString host;  // empty for the local server's own socket
    quint32 number = 0;
};

// [protocol/]host:number[.screen], read as the X library reads it; absent when it would not.
std::optional<DisplayName> readDisplay(const QString& display)
{
    // Group 1 takes everything before the last slash as the protocol, group 2 the host, and group
    // 3 the display number, and any ".screen" is dropped. For example, "unix/:1.0" gives protocol
    // "unix", an empty host and number 1.
    static const QRegularExpression name(QStringLiteral("^(?:(.*)/)?([^/]*):(\\d+)(?:\\.\\d+)?$"));
    const QRegularExpressionMatch match = name.match(display);
    if (!match.hasMatch())
        return std::nullopt;
    const QString protocol = match.captured(1);
    const QString host = match.captured(2);
    bool read = false;
    // A number too large for 32 bits, such as ":99999999999", fails toUInt, so the value counts as
    // unread.
    const quint32 number = match.captured(3).toUInt(&read);
    if (!read)
        return std::nullopt;
    // No host, "unix" for a host or the unix protocol: the local server's own socket.
    const bool local = host.isEmpty() || host == QStringLiteral("unix") || protocol == QStringLiteral("unix");
    return DisplayName{local ? QString() : host, number};
}

} // namespace

QString displayIdentity(const QString& display)
{
    const std::optional<DisplayName> name = readDisplay(display);
    if (!name)
        return display;
    // "tcp/remote:2.1" gives "remote:2", and "unix:1.0" gives ":1".
    return name->host + QLatin1Char(':') + QString::number(name->number);
}

std::optional<QString> localNameOf(const QString& display)
{
    const std::optional<DisplayName> name = readDisplay(display);
    if (!name || name->host.isEmpty())
        return std::nullopt;
    const QString host = name->host.toLower();
    const bool thisMachine = host == QStringLiteral("localhost") || host == QStringLiteral("127.0.0.1") ||
                             host == QStringLiteral("::1") || host == QStringLiteral("[::1]") ||
                             host == QSysInfo::machineHostName().toLower();
    if (!thisMachine)
        return std::nullopt;
    return QLatin1Char(':') + QString::number(name->number);
}

QString socketName(const QString& display)
{
    // This machine's server reached over TCP is named as its local socket is: an instance started
    // with "localhost:1" and a later start with ":1" meet at one socket.
    QString name = localNameOf(display).value_or(displayIdentity(display));
    static const QRegularExpression unsafe(QStringLiteral("[^A-Za-z0-9._-]"));
    // Each character outside letters, digits, dot, underscore and dash becomes "_", so ":1" turns
    // into "vorlith-_1.socket" and no slash can enter the path.
    name.replace(unsafe, QStringLiteral("_"));
    // An empty DISPLAY fails to parse and stays empty through displayIdentity, so it is named
    // "vorlith-none.socket".
    if (name.isEmpty())
        name = QStringLiteral("none");
    return QStringLiteral("vorlith-%1.socket").arg(name);
}

QByteArray encode(const QJsonObject& message)
{
    // Compact output escapes any newline inside strings, so the appended '\n' is the only line end
    // and the reader can split on it.
    return QJsonDocument(message).toJson(QJsonDocument::Compact) + '\n';
}

std::optional<QJsonObject> decode(const QByteArray& line)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(line, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

QJsonObject menuRequestOf()
{
    return {{QStringLiteral("request"), menuRequest}};
}

QJsonObject pinRequestOf(const QStringList& files)
{
    return QJsonObject{{QStringLiteral("request"), pinRequest}, {QStringLiteral("files"), QJsonArray::fromStringList(files)}};
}

PinFiles pinFiles(const QJsonObject& request)
{
    const QJsonValue value = request.value(QStringLiteral("files"));
    if (!value.isArray())
        return {{}, malformedMessage()};
    const QJsonArray array = value.toArray();
    // The count is checked before any entry is examined, so a list longer than maxEntries is
    // refused whatever it holds.
    if (array.size() > maxEntries)
        return {{}, tooManyFilesMessage()};
    PinFiles files;
    files.entries.reserve(array.size());
    for (const QJsonValue& entry : array) {
        // One entry that is not a string refuses the whole request, and no partial list is
        // returned.
        if (!entry.isString())
            return {{}, malformedMessage()};
        files.entries << entry.toString();
    }
    return files;
}

QJsonObject accepted()
{
    return QJsonObject{{QStringLiteral("accepted"), true}};
}

QJsonObject refused(const QString& message)
{
    return QJsonObject{{QStringLiteral("accepted"), false}, {QStringLiteral("message"), message}};
}

QJsonObject held(const QString& message)
{
    return QJsonObject{{QStringLiteral("accepted"), true}, {QStringLiteral("held"), true}, {QStringLiteral("message"), message}};
}

bool isHeld(const QJsonObject& reply)
{
    return reply.value(QStringLiteral("accepted")).toBool() && reply.value(QStringLiteral("held")).toBool();
}

QString malformedMessage() { return QStringLiteral("Vorlith 无法识别这个请求。"); }
QString unknownKindMessage()
{
    return QStringLiteral("正在运行的 Vorlith 不支持这个请求，请退出 Vorlith 后重新启动。");
}
QString tooManyFilesMessage() { return QStringLiteral("一次置顶的文件过多，请分批置顶。"); }

std::optional<uint> peerUid(qintptr socketDescriptor)
{
    if (socketDescriptor < 0)
        return std::nullopt;
    // SO_PEERCRED reports the peer's credentials as of its connect, and a returned length other
    // than the struct's size counts as failure.
    struct ucred credentials {};
    socklen_t length = sizeof credentials;
    if (::getsockopt(int(socketDescriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0
        || length != sizeof credentials)
        return std::nullopt;
    return uint(credentials.uid);
}

} // namespace vorlith::InstanceChannel
