/*
 * Checks pasting images from an X11 clipboard owned by other programs. Either xclip or an in-test
 * X11ClipboardPeer takes the selection first. The fixture's paste() then starts a paste batch on
 * the X11Pasteboard and waits in finishBatch for its result. Accepted images land in an AcceptLog,
 * and expectNothingHalfMade inspects the shared ImageResourceStore after each run. Cases cover raw
 * PNG data, a file list in the file-manager format, a lone web link, an owner that stalls on one
 * type, slow piecewise transfer, and PNG bombs pasted in a child process whose CPU time and peak
 * memory are measured.
 */
#include "app/import/ImageImportService.h"
#include "import/ChildProcess.h"
#include "import/ImportFixtures.h"
#include "import/ImportTestSupport.h"
#include "platform/x11/X11Pasteboard.h"
#include "support/TestSupport.h"
#include "support/X11ClipboardPeer.h"
#include "support/X11Environment.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

using namespace vorlith;
using namespace vorlith::test;
using Service = ImageImportService;

namespace {

// Another program takes the clipboard with this data under this type, as xclip does: it
// stays in the background serving it until someone else owns the clipboard.
void copyElsewhere(X11Pasteboard& pasteboard, const QString& type, const QByteArray& data)
{
    // The count is read before xclip starts, so the wait below ends only once the pasteboard has
    // noticed a new owner, not merely once xclip has been launched.
    const qint64 before = pasteboard.changeCount();
    QByteArray ignored;
    X11Environment::server()->run(QStringLiteral("xclip"),
                                  {QStringLiteral("-selection"), QStringLiteral("clipboard"), QStringLiteral("-t"), type,
                                   QStringLiteral("-i")},
                                  &ignored, data);
    // Fails the test if the pasteboard never reports the change.
    ASSERT_TRUE(runUntil([&] { return pasteboard.changeCount() != before; }));
}

// Builds a 33x21 image where red is x*7 (at most 224), green is y*11 (at most 220) and blue is 90,
// so no two positions share a colour. The first five columns have alpha 128, so lost alpha or
// swapped channels show. Pixel (20, 10), for example, is rgba(140, 110, 90, 255), while (2, 2) has
// alpha 128.
QImage pattern()
{
    QImage image(33, 21, QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgba(x * 7, y * 11, 90, x < 5 ? 128 : 255));
    return image;
}

class ClipboardImportX11 : public ::testing::Test {
protected:
    // Starts a paste batch on the shared pasteboard with the log's accept callback, then blocks in
    // finishBatch until the batch yields its Result.
    Service::Result paste()
    {
        auto batch = m_service.pasteBatch(m_pasteboard, m_accepted.function());
        return finishBatch(std::move(batch));
    }

    // The store limit is 256 << 20, far above what these small images need, unlike the 4'000 used
    // where memory is meant to run out.
    std::shared_ptr<ImageResourceStore> m_store = std::make_shared<ImageResourceStore>(qint64(256) << 20);
    std::shared_ptr<X11Pasteboard> m_pasteboard = std::make_shared<X11Pasteboard>();
    Service m_service{m_store};
    AcceptLog m_accepted;
};

TEST_F(ClipboardImportX11, AnImageCopiedByAnotherProgramImports)
{
    const QImage image = pattern();
    copyElsewhere(*m_pasteboard, QStringLiteral("image/png"), pngBytes(image));

    const Service::Result result = paste();
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, Service::BatchStatus::completed());
    EXPECT_TRUE(result->failures.isEmpty());
    ASSERT_EQ(m_accepted.images.size(), 1);
    const QImage& pinned = m_accepted.images[0].source.image;
    EXPECT_EQ(m_accepted.images[0].origin, DocumentOrigin::clipboardImage);
    ASSERT_EQ(pinned.size(), image.size());
    // Pixel (20, 10) is opaque and must match exactly; (2, 2) lies in the half-transparent
    // columns, so its alpha shows the decoded PNG kept alpha unpremultiplied.
    EXPECT_EQ(pinned.pixel(20, 10), image.pixel(20, 10));
    EXPECT_EQ(qAlpha(pinned.pixel(2, 2)), 128);
    saveTestImage(pinned, QStringLiteral("import-clipboard-x11"));
    expectNothingHalfMade(*m_store, *result);
}

TEST_F(ClipboardImportX11, AFileListCopiedAsAFileManagerDoesImportsTheFiles)
{
    QTemporaryDir dir;
    // The name holds non-ASCII characters and a space, so the URL below must be percent-encoded
    // and decoded back to this very path for the import to find the file.
    const QString path = dir.filePath(QStringLiteral("截图 1.png"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(pngBytes(pattern()));
    file.close();
    // The gnome-copied-files payload is an action line followed by one URL per line; this single
    // PNG must import as a local file, not as clipboard image data.
    copyElsewhere(*m_pasteboard, QStringLiteral("x-special/gnome-copied-files"),
                  "copy\n" + QUrl::fromLocalFile(path).toEncoded());

    const Service::Result result = paste();
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, Service::BatchStatus::completed());
    EXPECT_TRUE(result->failures.isEmpty());
    ASSERT_EQ(m_accepted.images.size(), 1);
    EXPECT_EQ(m_accepted.images[0].origin, DocumentOrigin::localFile);
    EXPECT_EQ(m_accepted.images[0].source.image.size(), QSize(33, 21));
    expectNothingHalfMade(*m_store, *result);
}

TEST_F(ClipboardImportX11, AListOfWebLinksAloneIsNeitherAFileNorAnImage)
{
    // A browser's "copy image" may offer the page's link beside the image.
    copyElsewhere(*m_pasteboard, QStringLiteral("text/uri-list"), "https://example.com/picture.png\r\n");
    const Service::Result result = paste();
    ASSERT_TRUE(result);
    // xclip offers one type: no image data, so nothing to pin, and no file reference either.
    EXPECT_EQ(result->failures, (QList<Service::Failure>{{QStringLiteral("置顶图片"),
                                                          QStringLiteral("剪贴板中没有可用的图片或图片文件。")}}));
}

TEST_F(ClipboardImportX11, AnOwnerThatNeverAnswersForOneTypeGivesWayToTheNextWithoutHoldingTheLoop)
{
    QImage image = pattern();
    // The owner serves TIFF but lists PNG without ever answering for it, so the paste has to
    // abandon PNG and fall back to TIFF.
    X11ClipboardPeer::Options options;
    options.offers = {{"image/tiff", tiffBytes(image)}};
    options.stalledTarget = "image/png"; // listed, never served
    X11ClipboardPeer owner(options);
    ASSERT_TRUE(owner.start(X11Environment::server()->display()));

    // Counts 50 ms timer ticks while paste() runs; more than 10 ticks means over half a second of
    // dispatching rather than a blocked wait on the stalled request.
    int ticks = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] { ++ticks; });
    tick.start(50);
    const Service::Result result = paste();
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->failures.isEmpty());
    ASSERT_EQ(m_accepted.images.size(), 1);
    EXPECT_EQ(m_accepted.images[0].source.image.pixel(20, 10), image.pixel(20, 10));
    // The stalled PNG read took about a second, during which the event loop kept turning.
    EXPECT_GT(ticks, 10);
    expectNothingHalfMade(*m_store, *result);
}

TEST_F(ClipboardImportX11, ALargeImageServedInSlowPiecesImports)
{
    // Random opaque pixels barely compress, so the PNG is far larger than three 64 KiB pieces. The
    // fixed seed 3 keeps the image, and so the piece count, the same on each run; OR-ing
    // 0xff000000 sets full alpha.
    QImage noise(400, 300, QImage::Format_RGB32);
    QRandomGenerator random(3);
    for (int y = 0; y < noise.height(); ++y)
        for (int x = 0; x < noise.width(); ++x)
            noise.setPixel(x, y, random.generate() | 0xff000000u);
    const QByteArray png = pngBytes(noise);
    X11ClipboardPeer::Options options;
    options.offers = {{"image/png", png}};
    // With 64 KiB pieces and 150 ms between them, the transfer spans several delays; piecesSent()
    // > 3 below confirms the data arrived in pieces.
    options.pieceBytes = 64 * 1024;
    options.pieceDelay = std::chrono::milliseconds(150);
    X11ClipboardPeer owner(options);
    ASSERT_TRUE(owner.start(X11Environment::server()->display()));

    const Service::Result result = paste();
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->failures.isEmpty());
    ASSERT_EQ(m_accepted.images.size(), 1);
    // The last pixel matches only if the pieces were joined through to the end of the data.
    EXPECT_EQ(m_accepted.images[0].source.image.pixel(399, 299), noise.pixel(399, 299));
    EXPECT_GT(owner.piecesSent(), 3);
}

TEST_F(ClipboardImportX11, APngBombCopiedByAnotherProgramIsRefusedAtOnceWithoutTakingMemory)
{
    QImage plain(16, 12, QImage::Format_RGB32);
    plain.fill(qRgb(200, 40, 40));
    copyElsewhere(*m_pasteboard, QStringLiteral("image/png"), pngBytes(plain));
    // A plain 16x12 PNG pasted in a child process sets the CPU and peak-memory yardstick for the
    // bomb runs.
    const ImportChildRun baseline = runImportChild({QStringLiteral("clipboard")});
    ASSERT_TRUE(baseline.finished);
    EXPECT_EQ(baseline.reason, QStringLiteral("ok"));
    // Both forms of pngBomb, chosen by afterImageData, go through xclip in turn. Each must end
    // with the same refusal as a damaged file and use less CPU than cpuSecondsAtOnce allows. Its
    // peak must also stay under 10 MiB (10 * 1024 KiB) above the baseline.
    for (const bool afterImageData : {false, true}) {
        SCOPED_TRACE(afterImageData ? "after the image data" : "before the image data");
        copyElsewhere(*m_pasteboard, QStringLiteral("image/png"), pngBomb(afterImageData));
        const ImportChildRun run = runImportChild({QStringLiteral("clipboard")});
        ASSERT_TRUE(run.finished);
        EXPECT_EQ(run.reason, QStringLiteral("图片损坏或无法读取。"));
        EXPECT_LT(run.cpuSeconds, cpuSecondsAtOnce(baseline)) << "the plain image took " << baseline.cpuSeconds << " s of CPU";
        EXPECT_LT(run.peakKilobytes - baseline.peakKilobytes, 10 * 1024)
            << "peak " << run.peakKilobytes << " KiB against " << baseline.peakKilobytes << " KiB";
    }
}

} // namespace
