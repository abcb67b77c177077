// The updater's pure rules as tables: the release configuration, version order, the feed and
// the version record.
#include "app/base/ApplicationVersionInfo.h"
#include "app/base/BundleInfo.h"
#include "app/updates/AppcastFeed.h"
#include "app/updates/ReleaseVersion.h"
#include "app/updates/UpdateConfiguration.h"

#include <QDate>

#include <gtest/gtest.h>

using namespace vorlith;

namespace {

const QString validKey = QString::fromLatin1(QByteArray(32, '\x5a').toBase64());

QVariantMap bundleWith(const QVariant& feed, const QVariant& key = validKey)
{
    QVariantMap bundle;
    if (feed.isValid())
        bundle.insert(BundleInfo::feedURLKey, feed);
    if (key.isValid())
        bundle.insert(BundleInfo::publicKeyKey, key);
    return bundle;
}

bool accepted(const QVariantMap& bundle)
{
    try {
        (void)UpdateConfiguration::fromBundle(bundle);
        return true;
    } catch (const UpdateConfigurationError& error) {
        EXPECT_EQ(error.description(), QStringLiteral("更新发布源尚未配置，暂时无法检查更新。当前版本可继续使用。"));
        return false;
    }
}

} // namespace

TEST(UpdateConfiguration, FeedAddressAndKeyChecks)
{
    struct Case {
        const char* name;
        QVariant feed;
        QVariant key;
        bool ok;
    };
    const Case cases[] = {
        {"https", "https://updates.example.com/feed.xml", validKey, true},
        {"scheme in capitals", "HTTPS://updates.example.com/feed.xml", validKey, true},
        {"http", "http://updates.example.com/feed.xml", validKey, false},
        {"no scheme", "updates.example.com/feed.xml", validKey, false},
        {"no host", "https:///feed.xml", validKey, false},
        {"user", "https://someone@updates.example.com/feed.xml", validKey, false},
        {"user and password", "https://someone:secret@updates.example.com/feed.xml", validKey, false},
        {"localhost", "https://localhost/feed.xml", validKey, false},
        {"localhost in capitals", "https://LocalHost/feed.xml", validKey, false},
        {"127.0.0.1", "https://127.0.0.1/feed.xml", validKey, false},
        {"::1", "https://[::1]/feed.xml", validKey, false},
        {"feed missing", QVariant(), validKey, false},
        {"feed not text", 42, validKey, false},
        {"feed empty", "", validKey, false},
        {"key missing", "https://updates.example.com/feed.xml", QVariant(), false},
        {"key not text", "https://updates.example.com/feed.xml", QByteArray(32, 'a'), false},
        {"key 31 bytes", "https://updates.example.com/feed.xml", QString::fromLatin1(QByteArray(31, 'a').toBase64()), false},
        {"key 33 bytes", "https://updates.example.com/feed.xml", QString::fromLatin1(QByteArray(33, 'a').toBase64()), false},
        {"key not Base64", "https://updates.example.com/feed.xml", QStringLiteral("***not base64***"), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(accepted(bundleWith(c.feed, c.key)), c.ok) << c.name;

    const UpdateConfiguration configuration =
        UpdateConfiguration::fromBundle(bundleWith(QStringLiteral("https://updates.example.com/feed.xml")));
    EXPECT_EQ(configuration.feedURL, QUrl(QStringLiteral("https://updates.example.com/feed.xml")));
    EXPECT_EQ(configuration.publicKey, validKey);
}

TEST(ReleaseVersion, ParsesDottedDecimalOnly)
{
    for (const char* good : {"1", "1.0", "1.10.2", "0.0.1", "2025.3.7"})
        EXPECT_TRUE(ReleaseVersion::parse(QString::fromLatin1(good))) << good;
    const QString longest = QStringLiteral("1.") + QString(62, QLatin1Char('1'));
    EXPECT_TRUE(ReleaseVersion::parse(longest));
    for (const char* bad : {"", "1.", ".1", "1..2", "01", "1.02", "v1.0", "1.0-beta", "1,0", " 1.0", "1.0 ", "+1", "١"})
        EXPECT_FALSE(ReleaseVersion::parse(QString::fromUtf8(bad))) << bad;
    EXPECT_FALSE(ReleaseVersion::parse(longest + QStringLiteral("1"))) << "65 characters";
}

TEST(ReleaseVersion, ComparesComponentsAsNumbers)
{
    struct Case {
        const char* a;
        const char* b;
        int order;
    };
    const Case cases[] = {
        {"1.0", "1.0.0", 0},
        {"1", "1.0.0.0", 0},
        {"1.9", "1.10", -1},
        {"1.10", "1.9", 1},
        {"2", "1.99.99", 1},
        {"1.0.1", "1.0", 1},
        {"0.9", "1", -1},
        // Far beyond 64 bits: compared as digit strings, nothing overflows.
        {"1.99999999999999999999999999", "1.99999999999999999999999998", 1},
        {"1.100000000000000000000", "1.99999999999999999999", 1},
    };
    for (const Case& c : cases) {
        const auto a = ReleaseVersion::parse(QString::fromLatin1(c.a));
        const auto b = ReleaseVersion::parse(QString::fromLatin1(c.b));
        ASSERT_TRUE(a && b) << c.a << " " << c.b;
        EXPECT_EQ(a->compare(*b), c.order) << c.a << " vs " << c.b;
        EXPECT_EQ(b->compare(*a), -c.order) << c.b << " vs " << c.a;
    }
}

namespace {

QByteArray feedOf(const QByteArray& items, const QByteArray& prolog = "<?xml version=\"1.0\" encoding=\"utf-8\"?>")
{
    return prolog + "<rss version=\"2.0\" xmlns:vorlith=\"urn:vorlith:feed:1\"><channel><title>Vorlith</title>" + items +
           "</channel></rss>";
}

QByteArray item(const QByteArray& version, const QByteArray& link = "https://example.com/release")
{
    return "<item><title>t</title><vorlith:version>" + version + "</vorlith:version><link>" + link + "</link></item>";
}

std::optional<AppcastItem> newest(const QByteArray& feed, const char* running = "1.0.0")
{
    const auto items = AppcastFeed::parse(feed);
    if (!items)
        return std::nullopt;
    return AppcastFeed::newestAbove(*items, *ReleaseVersion::parse(QString::fromLatin1(running)));
}

} // namespace

TEST(AppcastFeed, MalformedFeeds)
{
    struct Case {
        const char* name;
        QByteArray data;
    };
    const Case cases[] = {
        {"empty", ""},
        {"not XML", "hello"},
        {"unclosed", "<rss><channel>"},
        {"DTD", feedOf(item("1.1"), "<?xml version=\"1.0\"?><!DOCTYPE rss [<!ENTITY x \"1.1\">]>")},
        {"entity without DTD", feedOf(item("&x;"))},
        {"root other than rss", "<feed><channel>" + item("1.1") + "</channel></feed>"},
        {"rss without channel", "<rss>" + item("1.1") + "</rss>"},
        {"channel root", "<channel>" + item("1.1") + "</channel>"},
        {"two channels", "<rss><channel/><channel/></rss>"},
        {"rss in a namespace", "<x:rss xmlns:x=\"urn:other\"><channel/></x:rss>"},
        {"gzip bytes", QByteArray::fromHex("1f8b0800000000000003")},
    };
    for (const Case& c : cases)
        EXPECT_FALSE(AppcastFeed::parse(c.data)) << c.name;
}

TEST(AppcastFeed, ItemsAndTheNewestAboveTheRunningVersion)
{
    // Bad items are skipped; the newest valid one above the running version wins.
    const QByteArray feed = feedOf(item("1.2.0", "https://example.com/1.2") + item("1.10", "https://example.com/1.10") +
                                   item("9.9.9x") + item("01.5") + "<item><link>https://example.com/none</link></item>" +
                                   item(QByteArray(65, '1')) +
                                   "<item><version>5.0</version><link>https://example.com/plain</link></item>" +
                                   item("0.9"));
    const auto items = AppcastFeed::parse(feed);
    ASSERT_TRUE(items);
    EXPECT_EQ(items->size(), 3u);
    const auto found = newest(feed);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->displayVersionString, QStringLiteral("1.10"));
    EXPECT_EQ(found->infoURL, QUrl(QStringLiteral("https://example.com/1.10")));
    EXPECT_TRUE(found->isInformationOnlyUpdate) << "the package manager installs";

    EXPECT_FALSE(newest(feed, "1.10.0")) << "equal is not newer";
    EXPECT_FALSE(newest(feedOf(""))) << "an empty channel";
}

TEST(AppcastFeed, OnlyWebLinksBecomeTheInfoAddress)
{
    struct Case {
        QByteArray link;
        QUrl expected;
    };
    const Case cases[] = {
        {"https://example.com/r", QUrl(QStringLiteral("https://example.com/r"))},
        {"http://example.com/r", QUrl(QStringLiteral("http://example.com/r"))},
        {"  https://example.com/r  ", QUrl(QStringLiteral("https://example.com/r"))},
        {"file:///etc/passwd", QUrl()},
        {"javascript:alert(1)", QUrl()},
        {"/relative/page", QUrl()},
        {"", QUrl()},
    };
    for (const Case& c : cases) {
        const auto found = newest(feedOf(item("2.0", c.link)));
        ASSERT_TRUE(found) << c.link.constData();
        EXPECT_EQ(found->infoURL, c.expected) << c.link.constData();
    }
}

TEST(ApplicationVersionInfo, NamesAndFallbacks)
{
    struct Case {
        const char* name;
        QVariantMap bundle;
        ApplicationVersionInfo expected;
    };
    const QString pending = QStringLiteral("待发布");
    const Case cases[] = {
        {"nothing", {}, {"Vorlith", "未提供", "未提供", pending}},
        {"display name first",
         {{BundleInfo::displayNameKey, "Shown"}, {BundleInfo::nameKey, "Plain"}, {BundleInfo::versionKey, "1.2"},
          {BundleInfo::buildKey, "7"}, {BundleInfo::releaseDateKey, "2025-03-07"}},
         {"Shown", "1.2", "7", "2025-03-07"}},
        {"name when no display name", {{BundleInfo::nameKey, "Plain"}}, {"Plain", "未提供", "未提供", pending}},
        {"values that are not text",
         {{BundleInfo::displayNameKey, 5}, {BundleInfo::versionKey, 1.5}, {BundleInfo::releaseDateKey, QDate(2025, 3, 7)}},
         {"Vorlith", "未提供", "未提供", pending}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ApplicationVersionInfo::fromBundle(c.bundle), c.expected) << c.name;
}

TEST(ApplicationVersionInfo, ReleaseDateIsExactlyACalendarDay)
{
    struct Case {
        const char* text;
        bool ok;
    };
    const Case cases[] = {
        {"2025-03-07", true},
        {"2024-02-29", true},
        // São Paulo skipped midnight on this day: a date is a day, not a local moment.
        {"2018-11-04", true},
        {"2025-3-7", false},
        {"2025-02-30", false},
        {"2023-02-29", false},
        {"2025-03-07 ", false},
        {" 2025-03-07", false},
        {"2025/03/07", false},
        {"", false},
    };
    const QByteArray zone = qgetenv("TZ");
    qputenv("TZ", "America/Sao_Paulo");
    for (const Case& c : cases) {
        EXPECT_EQ(ApplicationVersionInfo::isReleaseDate(QString::fromLatin1(c.text)), c.ok) << c.text;
        const auto info = ApplicationVersionInfo::fromBundle({{BundleInfo::releaseDateKey, QString::fromLatin1(c.text)}});
        EXPECT_EQ(info.releaseDate, c.ok ? QString::fromLatin1(c.text) : QStringLiteral("待发布")) << c.text;
    }
    qputenv("TZ", zone);
}

TEST(BundleInfo, BuildValuesLeaveOutWhatWasNotGiven)
{
    const QVariantMap bundle = BundleInfo::main();
    EXPECT_EQ(bundle.value(BundleInfo::nameKey).toString(), QStringLiteral("Vorlith"));
    EXPECT_TRUE(ReleaseVersion::parse(bundle.value(BundleInfo::versionKey).toString()));
    // The default build has no feed: the updater reports it as not configured.
    if (!bundle.contains(BundleInfo::feedURLKey)) {
        EXPECT_THROW((void)UpdateConfiguration::fromBundle(bundle), UpdateConfigurationError);
    }
    for (auto it = bundle.begin(); it != bundle.end(); ++it)
        EXPECT_FALSE(it.value().toString().isEmpty()) << it.key().toStdString();
}
