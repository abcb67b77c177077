#include "app/shell/instance/InstanceChannel.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

#include <sys/socket.h>

namespace vorlith::InstanceChannel {

QString displayIdentity(const QString& display)
{
    // [protocol/]host:number[.screen], read as the X library reads it.
    static const QRegularExpression name(QStringLiteral("^(?:(.*)/)?([^/]*):(\\d+)(?:\\.\\d+)?$"));
    const QRegularExpressionMatch match = name.match(display);
    if (!match.hasMatch())
        return display;
    const QString protocol = match.captured(1);
    const QString host = match.captured(2);
    bool read = false;
    const quint32 number = match.captured(3).toUInt(&read);
    if (!read)
        return display;
    // No host, "unix" for a host or the unix protocol: the local server's own socket.
    const bool local = host.isEmpty() || host == QStringLiteral("unix") || protocol == QStringLiteral("unix");
    return (local ? QString() : host) + QLatin1Char(':') + QString::number(number);
}

QString socketName(const QString& display)
{
    QString name = displayIdentity(display);
    static const QRegularExpression unsafe(QStringLiteral("[^A-Za-z0-9._-]"));
    name.replace(unsafe, QStringLiteral("_"));
    if (name.isEmpty())
        name = QStringLiteral("none");
    return QStringLiteral("vorlith-%1.socket").arg(name);
}

QByteArray encode(const QJsonObject& message)
{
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
    if (array.size() > maxEntries)
        return {{}, tooManyFilesMessage()};
    PinFiles files;
    files.entries.reserve(array.size());
    for (const QJsonValue& entry : array) {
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
    struct ucred credentials {};
    socklen_t length = sizeof credentials;
    if (::getsockopt(int(socketDescriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0
        || length != sizeof credentials)
        return std::nullopt;
    return uint(credentials.uid);
}

} // namespace vorlith::InstanceChannel
