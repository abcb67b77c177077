#include "core/LocalFilePath.h"

#include <gtest/gtest.h>

using namespace vorlith;

namespace {

// A path goes into a file: URL and comes back byte for byte, whatever its bytes; a URL names a
// local path only without a host (or with "localhost"), absolute and free of NUL.
TEST(LocalFilePath, PathsTravelAsBytesAndANulNamesNothing)
{
    for (const QByteArray& path : {QByteArray("/tmp/a.png"), QByteArray("/tmp/\xc4\xe3\xba\xc3.png"),
                                   QByteArray("/tmp/%41 #?;.png"), QByteArray("/tmp/\xe5\x9b\xbe.png")}) {
        SCOPED_TRACE(path.toHex().constData());
        const QUrl url = localFilePath::urlOf(path);
        EXPECT_TRUE(url.isValid());
        EXPECT_EQ(localFilePath::of(url), path);
        EXPECT_EQ(localFilePath::of(QUrl(QString::fromLatin1(url.toEncoded()), QUrl::StrictMode)), path);
    }
    const struct {
        const char* url;
        std::optional<QByteArray> path;
    } cases[] = {
        {"file:///tmp/%C4%E3.png", QByteArray("/tmp/\xc4\xe3.png")},
        {"file://localhost/tmp/a.png", QByteArray("/tmp/a.png")},
        {"FILE:///tmp/a.png", QByteArray("/tmp/a.png")},
        {"file:///tmp/a.png%00.txt", std::nullopt},
        {"file://elsewhere/tmp/a.png", std::nullopt},
        {"https://example.com/a.png", std::nullopt},
        {"file:relative.png", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(localFilePath::of(QUrl::fromEncoded(c.url)), c.path) << c.url;

    EXPECT_EQ(localFilePath::cleaned("/a/\xc4/../b//./\xe3.png"), QByteArray("/a/b/\xe3.png"));
}

} // namespace
