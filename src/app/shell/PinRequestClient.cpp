/*
 * Turns command-line arguments into absolute file paths and sends them to a running instance as a
 * pin request over its local socket. entriesFrom normalises the arguments. sendRequest connects,
 * checks the peer's uid, writes one line and reads one line back, all within one deadline.
 * runFromCommandLine chains these steps and turns the outcome into an exit code, or into no value
 * when no instance runs but PinServiceProvider finds files among the entries. sentenceFor words a
 * failed outcome for stderr.
 */
#include "app/shell/PinRequestClient.h"

#include "app/shell/InstanceChannel.h"
#include "app/shell/LocalStreamClient.h"
#include "app/shell/PinServiceProvider.h"

#include <QCoreApplication>
#include <cstdio>

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>

#include <unistd.h>

namespace vorlith {

QStringList PinRequestClient::entriesFrom(const QStringList& arguments, const QString& workingDirectory)
{
    // Needs at least two characters before the colon, so a one-letter prefix such as "c:x" never
    // counts as a scheme.
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]+:"));
    const QDir base(workingDirectory);
    QStringList entries;
    for (const QString& argument : arguments) {
        if (argument.isEmpty())
            continue;
        // Parsed strictly; an invalid or non-local file URL is dropped, and a valid one is not
        // resolved against the working directory.
        if (argument.startsWith(QStringLiteral("file:"), Qt::CaseInsensitive)) {
            const QUrl url(argument, QUrl::StrictMode);
            if (url.isValid() && url.isLocalFile())
                entries << QDir::cleanPath(url.toLocalFile());
            continue;
        }
        // A web address is no file; a relative name that merely holds a colon is.
        if (scheme.match(argument).hasMatch() && !QFileInfo::exists(base.filePath(argument)))
            continue;
        // An absolute argument stays as it is, and cleanPath collapses "." and "..".
        entries << QDir::cleanPath(base.absoluteFilePath(argument));
    }
    return entries;
}

PinRequestClient::Outcome PinRequestClient::send(const QString& socketPath, const QStringList& entries,
                                                 std::chrono::milliseconds wait)
{
    return sendRequest(socketPath, InstanceChannel::pinRequestOf(entries), wait);
}

PinRequestClient::Outcome PinRequestClient::sendRequest(const QString& socketPath, const QJsonObject& request,
                                                        std::chrono::milliseconds wait)
{
    // One deadline covers connecting, sending and reading together.
    LocalStreamClient client{QDeadlineTimer(wait)};
    if (!client.connectTo(socketPath))
        return {Outcome::Kind::noInstance, {}};
    // Requests go only to our own user's instance.
    const std::optional<uint> uid = InstanceChannel::peerUid(client.descriptor());
    if (!uid || *uid != uint(::getuid()))
        return {Outcome::Kind::noInstance, {}};
    // Even when not all of it went, an answer the instance gave before going is read.
    client.sendAll(InstanceChannel::encode(request));
    // The answer line is capped at maxRequestBytes; no line, or one that does not decode, means
    // noAnswer.
    const std::optional<QByteArray> line = client.readLine(InstanceChannel::maxRequestBytes);
    const std::optional<QJsonObject> reply = line ? InstanceChannel::decode(*line) : std::nullopt;
    if (!reply)
        return {Outcome::Kind::noAnswer, {}};
    // Anything but a true "accepted" counts as refused, carrying the instance's message, which may
    // be empty.
    if (reply->value(QStringLiteral("accepted")).toBool())
        return {Outcome::Kind::accepted, {}};
    return {Outcome::Kind::refused, reply->value(QStringLiteral("message")).toString()};
}

std::optional<int> PinRequestClient::runFromCommandLine(int argc, char** argv, QStringList& entries)
{
    QCoreApplication application(argc, argv);
    // Drops the first two arguments, the program path and the one after it.
    const QStringList arguments = QCoreApplication::arguments().mid(2);
    entries = entriesFrom(arguments, QDir::currentPath());
    const Outcome outcome = send(InstanceChannel::socketPath(), entries, InstanceChannel::clientWait);
    if (outcome.kind == Outcome::Kind::accepted)
        return 0;
    if (outcome.kind == Outcome::Kind::noInstance && !PinServiceProvider::files(entries).isEmpty())
        return std::nullopt;
    // With no instance and no files to pin, the no-files message is printed rather than the
    // no-answer one.
    const QString sentence =
        outcome.kind == Outcome::Kind::noInstance ? PinServiceProvider::noFilesMessage() : sentenceFor(outcome);
    std::fputs((sentence + QLatin1Char('\n')).toUtf8().constData(), stderr);
    return 1;
}

// Accepted gives an empty sentence; refused gives the instance's own message or the fallback;
// noInstance and noAnswer share one message.
QString PinRequestClient::sentenceFor(const Outcome& outcome)
{
    switch (outcome.kind) {
    case Outcome::Kind::accepted:
        return {};
    case Outcome::Kind::refused:
        return outcome.message.isEmpty() ? refusedFallback() : outcome.message;
    case Outcome::Kind::noInstance:
    case Outcome::Kind::noAnswer:
        break;
    }
    return noAnswerMessage();
}

QString PinRequestClient::noAnswerMessage() { return QStringLiteral("Vorlith 没有响应，请稍后再置顶图片。"); }
QString PinRequestClient::refusedFallback() { return QStringLiteral("Vorlith 未能处理置顶请求。"); }

} // namespace vorlith
