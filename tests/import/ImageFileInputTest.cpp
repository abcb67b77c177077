/*
 * Tests the file-side pieces of image import. PinImageFileClassifier sorts a URL into image,
 * nonImage or unknown. ImageFileInput opens one local file, reports its size and identity, and
 * reads it in chunks. FileFixture builds every case inside a temporary directory, and openError
 * and readError map an Error thrown by the constructor or by read() to its code, or to nullopt
 * when nothing is thrown.
 */
#include "app/import/ImageFileInput.h"
#include "app/import/PinImageFileClassifier.h"
#include "core/CancellationError.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <optional>

using namespace vorlith;
using Kind = PinImageFileClassifier::Kind;
using Code = ImageFileInput::Error::Code;

namespace {

class FileFixture : public ::testing::Test {
protected:
    QString path(const QString& name) const { return m_dir.filePath(name); }
    QUrl url(const QString& name) const { return QUrl::fromLocalFile(path(name)); }
    // Returns the path as QFile reports it. The file is closed when QFile leaves scope, so the
    // bytes are on disk once this returns. A failed open is only an EXPECT, so the test carries on
    // and fails later where the file is used.
    QString write(const QString& name, const QByteArray& bytes) const
    {
        QFile file(path(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return file.fileName();
    }
    // Makes a FIFO with mode 0600 and no writer: an item that is neither a regular file nor a
    // directory.
    void makeFifo(const QString& name) const
    {
        ASSERT_EQ(::mkfifo(QFile::encodeName(path(name)).constData(), 0600), 0);
    }

    QTemporaryDir m_dir;
};

// Only construction is tried and the input is dropped at once, so this tests opening alone.
std::optional<Code> openError(const QUrl& url)
{
    try {
        ImageFileInput input(url);
        return std::nullopt;
    } catch (const ImageFileInput::Error& error) {
        return error.code();
    }
}

std::optional<Code> readError(ImageFileInput& input)
{
    try {
        input.read();
        return std::nullopt;
    } catch (const ImageFileInput::Error& error) {
        return error.code();
    }
}

TEST_F(FileFixture, ClassifiesByNameFirstThenByWhatTheItemIs)
{
    write(QStringLiteral("photo.jpg"), "this is text, not a JPEG");
    write(QStringLiteral("SHOUT.PNG"), "x");
    write(QStringLiteral("notes.txt"), "text");
    write(QStringLiteral("blob"), "data without a name that says anything");
    write(QStringLiteral("archive.tar.gz"), "x");
    write(QStringLiteral("drawing.svg"), "<svg/>");
    QDir(m_dir.path()).mkdir(QStringLiteral("folder"));
    QDir(m_dir.path()).mkdir(QStringLiteral("folder.png"));
    makeFifo(QStringLiteral("pipe"));
    makeFifo(QStringLiteral("pipe.png"));

    // A name with an image extension gives image even for a missing file, a FIFO or text content,
    // but a directory is nonImage despite a .png name. A non-image name gives nonImage only for an
    // existing item, so missing.txt is unknown. A nameless file, a nameless FIFO and a non-file
    // URL are also unknown.
    const struct {
        QUrl url;
        Kind kind;
    } cases[] = {
        {QUrl(QStringLiteral("https://example.com/a.png")), Kind::unknown}, // not a file URL
        {url(QStringLiteral("folder")), Kind::nonImage},
        {url(QStringLiteral("folder.png")), Kind::nonImage},                // a directory, whatever its name
        {url(QStringLiteral("photo.jpg")), Kind::image},                    // the name is enough
        {url(QStringLiteral("SHOUT.PNG")), Kind::image},
        {url(QStringLiteral("drawing.svg")), Kind::image},                  // the decoder refuses it later
        {url(QStringLiteral("missing.png")), Kind::image},                  // opening fails later
        {url(QStringLiteral("missing.txt")), Kind::unknown},                // nothing known about it
        {url(QStringLiteral("notes.txt")), Kind::nonImage},
        {url(QStringLiteral("archive.tar.gz")), Kind::nonImage},
        {url(QStringLiteral("blob")), Kind::unknown},                       // generic data
        {url(QStringLiteral("pipe")), Kind::unknown},                       // not a regular file
        {url(QStringLiteral("pipe.png")), Kind::image},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PinImageFileClassifier::classify(c.url), c.kind) << c.url.toString().toStdString();
}

// isImageType accepts image types and types descending from one, and rejects text/plain and the
// generic octet-stream.
TEST(PinImageFileClassifier, ImageTypesIncludeThoseWhoseAncestorIsAnImage)
{
    EXPECT_TRUE(PinImageFileClassifier::isImageType(QStringLiteral("image/png")));
    EXPECT_TRUE(PinImageFileClassifier::isImageType(QStringLiteral("video/x-mjpeg"))); // a kind of image/jpeg
    EXPECT_FALSE(PinImageFileClassifier::isImageType(QStringLiteral("text/plain")));
    EXPECT_FALSE(PinImageFileClassifier::isImageType(QStringLiteral("application/octet-stream")));
}

TEST_F(FileFixture, OpeningRefusesWhatIsNotOneReadableNonEmptyRegularFile)
{
    write(QStringLiteral("empty.png"), {});
    QDir(m_dir.path()).mkdir(QStringLiteral("folder.png"));
    makeFifo(QStringLiteral("pipe.png")); // nobody writes: a blocking open would hang here

    // A web URL gives unsupportedScheme and a missing file reports noPermission. An empty file, a
    // directory and a FIFO all count as corruptFile, even under a .png name.
    const struct {
        QUrl url;
        Code code;
    } cases[] = {
        {QUrl(QStringLiteral("https://example.com/a.png")), Code::unsupportedScheme},
        {url(QStringLiteral("missing.png")), Code::noPermission},
        {url(QStringLiteral("empty.png")), Code::corruptFile},
        {url(QStringLiteral("folder.png")), Code::corruptFile},
        {url(QStringLiteral("pipe.png")), Code::corruptFile},
    };
    for (const auto& c : cases)
        EXPECT_EQ(openError(c.url), c.code) << c.url.toString().toStdString();
}

TEST_F(FileFixture, OpeningAFileWithoutReadPermissionFails)
{
    // File mode bits do not bind the superuser, so the refusal could not happen and the test is
    // skipped.
    if (::geteuid() == 0)
        GTEST_SKIP() << "root reads every file";
    const QString file = write(QStringLiteral("secret.png"), "x");
    // Leaves only the owner write bit, so nobody has read permission.
    ASSERT_TRUE(QFile::setPermissions(file, QFileDevice::WriteOwner));
    EXPECT_EQ(openError(url(QStringLiteral("secret.png"))), Code::noPermission);
}

TEST_F(FileFixture, ReadsTheWholeFileAcrossChunkBoundaries)
{
    // The sizes are one byte, one chunk minus one, exactly one and two chunks, and two chunks plus
    // one, so reads end mid-chunk, on a boundary and one byte past it.
    for (const qint64 size : {qint64(1), ImageFileInput::chunkBytes - 1, ImageFileInput::chunkBytes,
                              2 * ImageFileInput::chunkBytes, 2 * ImageFileInput::chunkBytes + 1}) {
        QByteArray bytes(size, Qt::Uninitialized);
        // Byte i is i * 31 % 251, which repeats every 251 bytes, so a chunk stored at the wrong
        // offset mismatches unless the shift is a multiple of 251.
        for (qint64 i = 0; i < size; ++i)
            bytes[i] = char(i * 31 % 251);
        // One name is rewritten each round; WriteOnly truncates, so nothing from a longer earlier
        // size remains.
        write(QStringLiteral("f.png"), bytes);
        ImageFileInput input(url(QStringLiteral("f.png")));
        EXPECT_EQ(input.byteCount(), size);
        EXPECT_EQ(input.read(), bytes) << size;
    }
}

TEST_F(FileFixture, AFileThatGrowsOrShrinksAfterOpeningIsRefused)
{
    const QByteArray bytes(3 * ImageFileInput::chunkBytes + 5, 'a');
    write(QStringLiteral("grows.png"), bytes);
    write(QStringLiteral("shrinks.png"), bytes);
    write(QStringLiteral("exact.png"), bytes);

    // All three are opened before any file changes, so each input keeps the size of 3 chunks plus
    // 5 bytes it saw at opening.
    ImageFileInput grows(url(QStringLiteral("grows.png")));
    ImageFileInput shrinks(url(QStringLiteral("shrinks.png")));
    ImageFileInput exact(url(QStringLiteral("exact.png")));
    {
        QFile file(path(QStringLiteral("grows.png")));
        ASSERT_TRUE(file.open(QIODevice::Append));
        file.write("more");
    }
    // Cuts the file to exactly one chunk, well short of the size recorded at opening.
    ASSERT_TRUE(QFile::resize(path(QStringLiteral("shrinks.png")), ImageFileInput::chunkBytes));

    // Growth past the opened size reads as tooLarge and shrinkage as corruptFile, while the
    // untouched copy reads without error.
    EXPECT_EQ(readError(grows), Code::tooLarge);
    EXPECT_EQ(readError(shrinks), Code::corruptFile);
    EXPECT_EQ(readError(exact), std::nullopt);
}

TEST_F(FileFixture, ACancelledReadStopsBeforeItsFirstChunk)
{
    write(QStringLiteral("f.png"), QByteArray(10, 'a'));
    ImageFileInput input(url(QStringLiteral("f.png")));
    // The stop is already requested when read() begins, so it must throw CancellationError.
    std::stop_source stop;
    stop.request_stop();
    EXPECT_THROW(input.read(stop.get_token()), CancellationError);
}

TEST_F(FileFixture, LinksAndPathFormsOfOneFileShareAnIdentity)
{
    write(QStringLiteral("a.png"), "x");
    write(QStringLiteral("other.png"), "x");
    QDir(m_dir.path()).mkdir(QStringLiteral("sub"));
    // hard.png shares a.png's inode, soft.png is a symbolic link, and the sub/../ form reaches
    // a.png by a detour. other.png has the same bytes but is another file, so only it may differ
    // in identity.
    ASSERT_EQ(::link(QFile::encodeName(path(QStringLiteral("a.png"))).constData(),
                     QFile::encodeName(path(QStringLiteral("hard.png"))).constData()), 0);
    ASSERT_TRUE(QFile::link(path(QStringLiteral("a.png")), path(QStringLiteral("soft.png"))));

    const ImageFileInput original(url(QStringLiteral("a.png")));
    const ImageFileInput hard(url(QStringLiteral("hard.png")));
    const ImageFileInput soft(url(QStringLiteral("soft.png")));
    const ImageFileInput roundabout(QUrl::fromLocalFile(m_dir.path() + QStringLiteral("/sub/../a.png")));
    const ImageFileInput other(url(QStringLiteral("other.png")));
    EXPECT_EQ(hard.identity(), original.identity());
    EXPECT_EQ(soft.identity(), original.identity());
    EXPECT_EQ(roundabout.identity(), original.identity());
    EXPECT_FALSE(other.identity() == original.identity());
}

TEST(ImageFileInputIdentity, DevicesThatAgreeInTheirLow32BitsDiffer)
{
    // The devices differ only above bit 31 (0x1'0000'0801 against 0x801) with the same inode 12,
    // so equality and qHash must both use every bit of dev_t.
    const ImageFileInput::Identity low{dev_t(0x0000'0000'0000'0801), 12};
    const ImageFileInput::Identity high{dev_t(0x0000'0001'0000'0801), 12};
    EXPECT_FALSE(low == high);
    EXPECT_NE(qHash(low), qHash(high));
}

} // namespace
