#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <optional>

namespace vorlith {

// The client side of the instance channel: `vorlith --pin FILE…` and a start that finds the
// program running hand their request to it and read its answer. Needs no QApplication.
class PinRequestClient {
public:
    struct Outcome {
        // `abandoned`: held to be carried out later, and the program ended before it was.
        enum class Kind { accepted, refused, noInstance, noAnswer, abandoned };
        Kind kind = Kind::noAnswer;
        QString message; // refused: why
    };
    // Told that the request is held: why it waits (a sentence for the user, maybe empty).
    using OnHeld = std::function<void(const QString& why)>;

    // The request's entries from the command line's arguments: each a file: URI of the path made
    // absolute against `workingDirectory`, byte for byte (a name need not be UTF-8), naming the
    // file a shell command would open ("lnk/../a.png" goes through the link's target, so ".."
    // is never taken out by hand); file: URIs taken as they name a local file; other URLs and
    // empty arguments dropped. Absent when a relative name comes without a working folder to
    // read it against: guessing one could name a file the user never meant.
    [[nodiscard]] static std::optional<QStringList> entriesFrom(const QList<QByteArray>& arguments,
                                                                const std::optional<QByteArray>& workingDirectory);
    // This process's working folder, as bytes; absent when it cannot be told (it was removed).
    [[nodiscard]] static std::optional<QByteArray> workingDirectory();
    // Sends one pin request and waits at most `wait` for the answer.
    [[nodiscard]] static Outcome send(const QString& socketPath, const QStringList& entries,
                                      std::chrono::milliseconds wait);
    // Sends any request of the channel and waits at most `wait` for the answer. A request the
    // channel would refuse for its size is refused here, unsent. One the program holds to carry
    // out later (`onHeld` is told why) is waited for until it has been carried out, refused, or
    // the program has ended without it (`abandoned`), however long that takes: the user may
    // answer the alert it waits on much later.
    [[nodiscard]] static Outcome sendRequest(const QString& socketPath, const QJsonObject& request,
                                             std::chrono::milliseconds wait, const OnHeld& onHeld = {});
    // What the user reads on stderr for an outcome that is not `accepted`.
    [[nodiscard]] static QString sentenceFor(const Outcome& outcome);

    static QString noAnswerMessage();   // "Vorlith 没有响应，请稍后再置顶图片。"
    static QString abandonedMessage();  // the program ended before it pinned what it took
    static QString noWorkingDirectoryMessage(); // a relative name, and no working folder
    static QString refusedFallback();   // "Vorlith 未能处理置顶请求。"
};

} // namespace vorlith
