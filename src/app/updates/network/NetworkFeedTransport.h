#pragma once

#include "app/updates/FeedTransport.h"

#include <QNetworkAccessManager>
#include <QSslConfiguration>

namespace vorlith {

// The feed over QtNetwork: one access manager for the transport's life, with the TLS
// configuration fixed (Qt reuses a connection's TLS settings per host and port) and either the
// desktop's proxy settings (the proxy environment variables on Linux, asked per request) or none.
class NetworkFeedTransport : public FeedTransport {
public:
    NetworkFeedTransport(const QSslConfiguration& tls, bool systemProxy);

    bool supportsTls() const override;
    FeedRequest* fetch(const QUrl& url, const QString& userAgent, const Limits& limits,
                       std::function<void(Result)> onFinished) override;

private:
    QSslConfiguration m_tls;
    QNetworkAccessManager m_network;
};

} // namespace vorlith
