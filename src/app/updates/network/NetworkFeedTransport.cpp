/*
 * Builds the QtNetwork feed transport: the constructor fixes the proxy choice on its one access
 * manager, and fetch starts a FeedFetch on that manager with the stored TLS configuration.
 */
#include "app/updates/network/NetworkFeedTransport.h"

#include "app/updates/network/FeedFetch.h"

#include <QNetworkProxyFactory>
#include <QSslSocket>

namespace vorlith {

namespace {

class SystemProxyFactory : public QNetworkProxyFactory {
public:
    QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery& query) override { return systemProxyForQuery(query); }
};

} // namespace

NetworkFeedTransport::NetworkFeedTransport(const QSslConfiguration& tls, bool systemProxy)
    : m_tls(tls)
{
    if (systemProxy)
        m_network.setProxyFactory(new SystemProxyFactory);
    else
        m_network.setProxy(QNetworkProxy::NoProxy);
    // The manager does not delete replies; FeedFetch detaches each one and deletes it itself with
    // deleteLater.
    m_network.setAutoDeleteReplies(false);
}

bool NetworkFeedTransport::supportsTls() const
{
    return QSslSocket::supportsSsl();
}

FeedRequest* NetworkFeedTransport::fetch(const QUrl& url, const QString& userAgent, const Limits& limits,
                                         std::function<void(Result)> onFinished)
{
    return new FeedFetch(m_network, url, m_tls, userAgent, limits, std::move(onFinished));
}

} // namespace vorlith
