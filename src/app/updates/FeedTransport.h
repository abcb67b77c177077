#pragma once

#include "app/updates/FeedFailure.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <variant>

namespace vorlith {

// One feed download under way. Deleting it stops it without a result.
class FeedRequest : public QObject {
public:
    using QObject::QObject;
    // Stops without a result.
    virtual void abort() = 0;
};

// The feed's network side as the engine sees it. The real one (NetworkFeedTransport, over
// QtNetwork) is built as a module of its own that the engine loads when it starts
// (FeedTransportModule): the network libraries cost every launch a few milliseconds in the
// dynamic loader, and a build without a feed never needs them.
class FeedTransport {
public:
    // A server may hold us every way: a transfer timeout (no bytes for that long), an overall
    // deadline (a server that drips a byte now and then never trips the first), and a size cap.
    struct Limits {
        std::chrono::milliseconds transferTimeout{15'000};
        std::chrono::milliseconds deadline{30'000};
        qint64 maximumBytes = 1 << 20;
    };
    using Result = std::variant<QByteArray, FeedFailure>;

    virtual ~FeedTransport() = default;

    // Whether HTTPS can be spoken at all (the system's TLS library is there).
    [[nodiscard]] virtual bool supportsTls() const = 0;
    // One GET of `url`, started at once; `onFinished` is called exactly once unless the request
    // is aborted or deleted first. The caller owns the request; it may delete it later, never
    // from inside `onFinished` itself.
    [[nodiscard]] virtual FeedRequest* fetch(const QUrl& url, const QString& userAgent, const Limits& limits,
                                             std::function<void(Result)> onFinished) = 0;
};

} // namespace vorlith
