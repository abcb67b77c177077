// The module's one entry: the engine finds it by name after loading the module.
#include "app/updates/FeedTransportModule.h"
#include "app/updates/network/NetworkFeedTransport.h"

extern "C" Q_DECL_EXPORT vorlith::FeedTransport* vorlith_make_feed_transport(bool systemProxy)
{
    return new vorlith::NetworkFeedTransport(QSslConfiguration::defaultConfiguration(), systemProxy);
}

static_assert(std::is_same_v<decltype(&vorlith_make_feed_transport), vorlith::FeedTransportModule::Entry>);
