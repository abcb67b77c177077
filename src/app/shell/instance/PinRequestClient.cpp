/*
 * Turns command-line arguments into file: URI entries and carries one request over the local
 * socket to the running instance, reporting how the exchange ended as an Outcome kind. The caller
 * reads the working folder once with workingDirectory and passes it to entriesFrom. sendRequest
 * checks the size limits before connecting, checks the peer's user id, sends the line, then reads
 * one answer line. A held answer makes it read again, now with no deadline, for the last one.
 * sentenceFor maps every outcome that is not accepted to one of the sentences defined at the end.
 */
#include "app/shell/instance/PinRequestClient.h"

#include "app/shell/instance/InstanceChannel.h"
#include "core/LocalFilePath.h"
#include "platform/sockets/LocalStreamClient.h"

#include <QDeadlineTimer>
#include <QJsonArray>
#include <QRegularExpression>
#include <QUrl>

#include <cerrno>
#include <climits>

#include <sys/stat.h>
#include <unistd.h>

namespace vorlith {

namespace {

std::optional<QJsonObject> readReply(LocalStreamClient& client)
{
    // Reads at most the channel's request limit. A failed read and an undecodable line both come
    // back as nullopt, which callers count as no answer.
    const std::optional<QByteArray> answer = client.readLine(InstanceChannel::maxRequestBytes);
    return answer ? InstanceChannel::decode(*answer) : std::nullopt;
}

bool exists(const QByteArray& path)
{
    struct stat status {};
    // lstat does not follow links, so a dangling symbolic link still counts as existing.
    return ::lstat(path.constData(), &status) == 0;
}

} // namespace

std::optional<QByteArray> PinRequestClient::workingDirectory()
{
    QByteArray folder(PATH_MAX, '\0');
    // getcwd fails with ERANGE when the buffer is too small, so the buffer doubles (PATH_MAX, then
    // 2×PATH_MAX, …) until it fits. Any other error, such as a removed folder, gives nullopt.
    while (!::getcwd(folder.data(), size_t(folder.size()))) {
        if (errno != ERANGE)
            return std::nullopt;
        folder.resize(folder.size() * 2);
    }
    // Cuts the NUL padding left after the path in the oversized buffer.
    folder.truncate(qsizetype(qstrlen(folder.constData())));
    return folder;
}

std::optional<QStringList> PinRequestClient::entriesFrom(const QList<QByteArray>& arguments,
                                                         const std::optional<QByteArray>& workingDirectory)
{
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]+:"));
    QStringList entries;
    for (const QByteArray& argument : arguments) {
        if (argument.isEmpty())
            continue;
        // Matched case-insensitively. A file: URI that names no local path is dropped alone; the
        // rest of the list is kept.
        if (argument.left(5).compare("file:", Qt::CaseInsensitive) == 0) {
            if (const std::optional<QByteArray> path = localFilePath::of(QUrl::fromEncoded(argument, QUrl::StrictMode)))
                entries << QString::fromLatin1(localFilePath::urlOf(localFilePath::withoutDotSteps(*path)).toEncoded());
            continue;
        }
        const bool relative = !argument.startsWith('/');
        // With working folder "/home/u", "a.png" becomes "/home/u/a.png". Without one, the
        // argument stays as it is and serves only the exists check.
        const QByteArray absolute = relative && workingDirectory ? *workingDirectory + '/' + argument : argument;
        // A web address is no file; a relative name that merely holds a colon is.
        if (scheme.match(QString::fromLatin1(argument)).hasMatch() && (!workingDirectory || !exists(absolute)))
            continue;
        // A scheme-like argument with no working folder was already skipped, so only a plain
        // relative name fails the whole list here.
        if (relative && !workingDirectory)
            return std::nullopt;
        entries << QString::fromLatin1(localFilePath::urlOf(localFilePath::withoutDotSteps(absolute)).toEncoded());
    }
    return entries;
}

PinRequestClient::Outcome PinRequestClient::send(const QString& socketPath, const QStringList& entries,
                                                 std::chrono::milliseconds wait)
{
    return sendRequest(socketPath, InstanceChannel::pinRequestOf(entries), wait);
}

PinRequestClient::Outcome PinRequestClient::sendRequest(const QString& socketPath, const QJsonObject& request,
                                                        std::chrono::milliseconds wait, const OnHeld& onHeld)
{
    const QByteArray line = InstanceChannel::encode(request);
    // Checked before connecting, so an oversized request never reaches the socket and gets the
    // same sentence the instance would give.
    if (line.size() > InstanceChannel::maxRequestBytes
        || request.value(QStringLiteral("files")).toArray().size() > InstanceChannel::maxEntries)
        return {Outcome::Kind::refused, InstanceChannel::tooManyFilesMessage()};
    // One deadline covers connecting, sending and the first answer.
    LocalStreamClient client{QDeadlineTimer(wait)};
    if (!client.connectTo(socketPath))
        return {client.listenerWasBusy() ? Outcome::Kind::noAnswer : Outcome::Kind::noInstance, {}};
    // Requests go only to our own user's instance.
    const std::optional<uint> uid = InstanceChannel::peerUid(client.descriptor());
    // An unreadable user id counts as no instance, like a different one.
    if (!uid || *uid != uint(::getuid()))
        return {Outcome::Kind::noInstance, {}};
    // Even when not all of it went, an answer the instance gave before going is read.
    client.sendAll(line);
    std::optional<QJsonObject> reply = readReply(client);
    if (!reply)
        return {Outcome::Kind::noAnswer, {}};
    if (InstanceChannel::isHeld(*reply)) {
        if (onHeld)
            onHeld(reply->value(QStringLiteral("message")).toString());
        // From here the read waits until the instance answers again or closes the connection.
        client.setDeadline(QDeadlineTimer(QDeadlineTimer::Forever));
        reply = readReply(client);
        // A closed connection or a second held answer means the program ended before giving the
        // last answer.
        if (!reply || InstanceChannel::isHeld(*reply))
            return {Outcome::Kind::abandoned, {}};
    }
    // Any answer without "accepted" set to true is a refusal, and its message may be empty.
    if (reply->value(QStringLiteral("accepted")).toBool())
        return {Outcome::Kind::accepted, {}};
    return {Outcome::Kind::refused, reply->value(QStringLiteral("message")).toString()};
}

QString PinRequestClient::sentenceFor(const Outcome& outcome)
{
    switch (outcome.kind) {
    case Outcome::Kind::accepted:
        return {};
    case Outcome::Kind::refused:
        return outcome.message.isEmpty() ? refusedFallback() : outcome.message;
    case Outcome::Kind::abandoned:
        return abandonedMessage();
    case Outcome::Kind::noInstance:
    // Both kinds fall through to the same no-answer sentence.
    case Outcome::Kind::noAnswer:
        break;
    }
    return noAnswerMessage();
}

QString PinRequestClient::noAnswerMessage() { return QStringLiteral("Vorlith 没有响应，请稍后再置顶图片。"); }
QString PinRequestClient::abandonedMessage()
{
    return QStringLiteral("Vorlith 在置顶这些图片之前已退出，图片没有置顶。");
}
QString PinRequestClient::noWorkingDirectoryMessage()
{
    return QStringLiteral("Vorlith 无法读取当前所在的文件夹（它可能已被删除），请使用完整路径指定图片文件。");
}
QString PinRequestClient::refusedFallback() { return QStringLiteral("Vorlith 未能处理置顶请求。"); }

} // namespace vorlith
