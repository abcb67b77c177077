/*
 * Checks how ImageResourceStore admits or refuses memory for images, screen captures and transient
 * work against one byte limit, and which reason and message each refusal carries. Each kind
 * follows its own pair of calls: reserve then commit or cancel, preflightCapture then
 * commitCapture or cancelCapture, reserveWork then finishWork, and the tests expect a commit or
 * finish to take effect only when it is handed the value the store holds. When a fit test fails,
 * the store is expected to call onReclaimCaches once and test again before refusing. The helpers
 * below turn a thrown Failure into a comparable name and commit an image in one step.
 */
#include "app/base/ImageResourceStore.h"

#include <QImage>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

using namespace vorlith;
using Store = ImageResourceStore;
using Kind = ImageResourceStore::WorkKind;

namespace {

constexpr qint64 MiB = qint64(1) << 20;
constexpr qint64 GiB = qint64(1) << 30;
// Used to push every sum the store makes toward overflow; the cases expect the totals to saturate
// at this value instead of wrapping negative.
constexpr qint64 maxBytes = std::numeric_limits<qint64>::max();

// "ok", or the failure's reason.
QString outcome(const std::function<void()>& action)
{
    // Cases compare strings, so a request that throws nothing reads as "ok" and each Failure
    // reason as its own name.
    try {
        action();
        return QStringLiteral("ok");
    } catch (const Store::Failure& failure) {
        switch (failure.reason()) {
        case Store::Failure::imageTooLarge:
            return QStringLiteral("imageTooLarge");
        case Store::Failure::budget:
            return QStringLiteral("budget");
        case Store::Failure::count:
            return QStringLiteral("count");
        case Store::Failure::exceedsLimit:
            return QStringLiteral("exceedsLimit");
        }
    }
    // Reached only by a reason outside the four cases above; the empty string matches no expected
    // outcome, so such a reason fails the test.
    return {};
}

// A committed image for id holding the given bytes; reservations compare its bytes against what
// they set aside.
Store::SourceImage sourceOf(const QUuid& id, qint64 bytes) { return {id, bytes, 1}; }

// Commits one pending image of the given pixel size (multiplier 0, nothing encoded).
QUuid commitImage(Store& store, qint64 width, qint64 height)
{
    const QUuid id = QUuid::createUuid();
    // Multiplier 0 and no encoded bytes, so only the bitmap itself is reserved: 100 x 100 gives
    // 40,000 bytes and 256 x 256 gives 262,144.
    const auto reservation = store.reserve(id, width, height, 0, 0);
    // Committing exactly the reserved sourceBytes under the same id, so the store accepts it and
    // the image becomes a pin.
    store.commit(reservation, sourceOf(id, reservation.sourceBytes));
    return id;
}

} // namespace

TEST(ImageResourceStore, DefaultLimitIsAnEighthOfPhysicalMemoryCappedAtOneGiB)
{
    // An eighth of physical memory, rounded down and capped at 1 GiB: 4 GiB gives 512 MiB, 100
    // bytes gives 12, 8 GiB + 7 still gives 1 GiB, and an unknown size falls back to the cap.
    const struct {
        std::optional<qint64> physical;
        qint64 limit;
    } cases[] = {
        {16 * GiB, GiB},
        {8 * GiB, GiB},
        {8 * GiB + 7, GiB},
        {4 * GiB, 512 * MiB},
        {100, 12},
        {0, 0},
        {maxBytes, GiB},
        {std::nullopt, GiB},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Store::defaultLimit(c.physical), c.limit) << (c.physical ? *c.physical : -1);

    EXPECT_EQ(Store().limit(), Store::defaultLimit(Store::physicalMemoryBytes()));
    EXPECT_GT(Store().limit(), 0);
    // A negative limit is held as 0, not stored as given.
    EXPECT_EQ(Store(-5).limit(), 0);
    EXPECT_EQ(Store(1234).limit(), 1234);
}

TEST(ImageResourceStore, ImageReservationRules)
{
    const QUuid committed = QUuid::createUuid();
    // Bitmaps count 4 bytes a pixel here: 10 x 10 is 400 bytes, and multiplier 2 adds 2 x 400 of
    // transient bytes, so 400 + 800 + 5 encoded gives 1,205. The count rule refuses once pins and
    // pending reservations reach ten, and the pixel rule admits 8,000 x 8,000 (64 million) but not
    // 8,001 x 8,000.
    const struct {
        const char* name;
        qint64 pins;
        int pending; // image reservations already pending
        qint64 width, height, multiplier, encoded;
        QUuid source; // null: a new source id
        QString expected;
        qint64 expectedBytes = -1; // of the new reservation, when admitted
    } cases[] = {
        {"ten pins refuse before the size is looked at", 10, 0, 0, 0, 0, 0, {}, "count"},
        {"seven pins and three pending refuse", 7, 3, 10, 10, 0, 0, {}, "count"},
        {"seven pins and two pending admit", 7, 2, 10, 10, 0, 0, {}, "ok", 400},
        {"8,000 x 8,000 passes the pixel rule", 0, 0, 8000, 8000, 0, 0, {}, "ok", 256'000'000},
        {"8,001 x 8,000 is too large", 0, 0, 8001, 8000, 0, 0, {}, "imageTooLarge"},
        {"0 x 100 is too large", 0, 0, 0, 100, 0, 0, {}, "imageTooLarge"},
        {"a huge size saturates instead of wrapping", 0, 0, maxBytes, maxBytes, 0, 0, {}, "imageTooLarge"},
        {"negative multiplier", 0, 0, 10, 10, -1, 0, {}, "budget"},
        {"negative encoded bytes", 0, 0, 10, 10, 0, -1, {}, "budget"},
        {"transient and encoded bytes add", 0, 0, 10, 10, 2, 5, {}, "ok", 400 + 800 + 5},
        {"a committed source is charged only transient and encoded bytes", 0, 0, 10, 10, 2, 5, committed, "ok",
         800 + 5},
        {"a huge multiplier saturates and fails the fit", 0, 0, 10, 10, maxBytes, 0, {}, "exceedsLimit"},
    };
    for (const auto& c : cases) {
        Store store(4 * GiB); // room for one 8,000 x 8,000 image and its output workspace
        // The committed id already holds 400 bytes, so the case that names it is charged 800 + 5
        // and not the bitmap a second time.
        store.setSources({{committed, 400}});
        // Each 1 x 1 reservation counts toward the ten just as a pin does.
        for (int i = 0; i < c.pending; ++i)
            store.reserve(QUuid::createUuid(), 1, 1, 0, 0);
        store.setPinCount(c.pins);
        const int pendingBefore = store.reservations().size();
        Store::Reservation made;
        // A null source in the table means a fresh, uncommitted id, so only the case that names
        // committed reuses one.
        const QUuid source = c.source.isNull() ? QUuid::createUuid() : c.source;
        EXPECT_EQ(outcome([&] { made = store.reserve(source, c.width, c.height, c.multiplier, c.encoded); }),
                  c.expected)
            << c.name;
        if (c.expected == "ok") {
            EXPECT_EQ(made.bytes, c.expectedBytes) << c.name;
            EXPECT_EQ(made.sourceID, source) << c.name;
            EXPECT_EQ(store.reservations().value(made.id), made) << c.name;
        } else {
            EXPECT_EQ(store.reservations().size(), pendingBefore) << c.name; // a refusal stores nothing
        }
    }
}

TEST(ImageResourceStore, OnePendingReservationPerSourceAndCommitOnlyWhatWasReserved)
{
    Store store(GiB);
    const QUuid id = QUuid::createUuid();
    // 100 x 50 at 4 bytes a pixel gives 20,000 source bytes; a second reservation for the same id
    // while this one is pending is refused with budget.
    const auto reservation = store.reserve(id, 100, 50, 2, 0);
    EXPECT_EQ(reservation.sourceBytes, 20'000);
    EXPECT_EQ(outcome([&] { store.reserve(id, 10, 10, 0, 0); }), "budget");

    // Refused commits leave the reservation pending and the pins as they were.
    store.commit(reservation, {id, 401, 50});                       // larger than reserved
    store.commit(reservation, sourceOf(QUuid::createUuid(), 100)); // another source
    // Same id and source, but the bytes differ from the stored reservation, so the commit must be
    // ignored.
    Store::Reservation altered = reservation;
    altered.bytes += 1;
    store.commit(altered, sourceOf(id, 100)); // not the stored value
    EXPECT_TRUE(store.reservations().contains(reservation.id));
    EXPECT_EQ(store.pinCount(), 0);
    EXPECT_TRUE(store.sources().isEmpty());

    // The real bitmap size is what is kept; the pin is counted at once.
    QImage image(100, 50, QImage::Format_ARGB32_Premultiplied);
    // SourceImage::of measures the real bitmap, so the store keeps bytesPerLine x 50 rather than
    // the reserved figure, and the pin count rises to 1.
    store.commit(reservation, Store::SourceImage::of(id, image));
    EXPECT_FALSE(store.reservations().contains(reservation.id));
    EXPECT_EQ(store.sources().value(id), image.bytesPerLine() * 50);
    EXPECT_EQ(store.pinCount(), 1);

    // Cancel goes by id alone and never fails.
    const auto other = store.reserve(QUuid::createUuid(), 10, 10, 0, 0);
    // Only the id is set; cancel still removes the reservation, and the second call finds nothing
    // and does nothing.
    Store::Reservation sameId;
    sameId.id = other.id;
    store.cancel(sameId);
    store.cancel(sameId);
    EXPECT_TRUE(store.reservations().isEmpty());
}

TEST(ImageResourceStore, CapturePreflightAndCommit)
{
    Store store(GiB);
    // An empty display list is refused like a bad size, before any fit test.
    EXPECT_EQ(outcome([&] { store.preflightCapture({}); }), "imageTooLarge");
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    for (const Size& bad : {Size{0, 100}, Size{100, -1}, Size{nan, 10}, Size{10, inf}, Size{1e19, 1}, Size{8001, 8000}})
        EXPECT_EQ(outcome([&] { store.preflightCapture({bad}); }), "imageTooLarge") << bad.width << "x" << bad.height;
    EXPECT_TRUE(store.captures().isEmpty());

    // 1,000.2 x 500 counts as 1,001 x 500 with rows of 4,096 bytes.
    const auto capture = store.preflightCapture({{1000.2, 500}, {100, 10}});
    // Row bytes round up: 1,001 x 4 = 4,004 becomes 4,096, and 100 x 4 = 400 becomes 512. The
    // reservation is three times the sum, 3 x 2,053,120 = 6,159,360, and maximumSourceBytes is the
    // largest single display.
    const qint64 first = 4096 * 500, second = 512 * 10;
    EXPECT_EQ(capture.sourceBytes, first + second);
    EXPECT_EQ(capture.maximumSourceBytes, first);
    EXPECT_EQ(capture.bytes, 3 * (first + second));
    EXPECT_EQ(store.reservedBytes(), capture.bytes);

    const QUuid a = QUuid::createUuid(), b = QUuid::createUuid();
    const struct {
        const char* name;
        QList<Store::SourceImage> sources;
    } refused[] = {
        {"larger in sum", {sourceOf(a, first), sourceOf(b, second + 1)}},
        {"one larger than the largest display", {sourceOf(a, first + 1)}},
    };
    // A commit over the sum or over the largest display is refused, and the reservation stays and
    // no source is kept.
    for (const auto& c : refused) {
        EXPECT_EQ(outcome([&] { store.commitCapture(capture, c.sources); }), "budget") << c.name;
        EXPECT_TRUE(store.captures().contains(capture.id)) << c.name;
        EXPECT_TRUE(store.sources().isEmpty()) << c.name;
    }
    // A capture whose figures differ from the stored one is refused even with nothing to commit.
    Store::CaptureReservation altered = capture;
    altered.sourceBytes += 1;
    EXPECT_EQ(outcome([&] { store.commitCapture(altered, {}); }), "budget");

    // Smaller images are accepted and kept at their real size; a capture adds no pins, unlike an
    // image commit.
    store.commitCapture(capture, {sourceOf(a, first), sourceOf(b, second - 100)});
    EXPECT_TRUE(store.captures().isEmpty());
    EXPECT_EQ(store.sources().value(b), second - 100);
    EXPECT_EQ(store.pinCount(), 0);
    // The reservation was removed by the commit, so the same value now fails.
    EXPECT_EQ(outcome([&] { store.commitCapture(capture, {}); }), "budget"); // no longer stored

    // An empty list only removes the reservation; cancelling goes by id.
    const auto empty = store.preflightCapture({{10, 10}});
    // An empty list is accepted and only drops the reservation.
    store.commitCapture(empty, {});
    EXPECT_TRUE(store.captures().isEmpty());
    const auto cancelled = store.preflightCapture({{10, 10}});
    store.cancelCapture(cancelled);
    store.cancelCapture(cancelled);
    EXPECT_TRUE(store.captures().isEmpty());
}

TEST(ImageResourceStore, WorkReservationRules)
{
    const struct {
        const char* name;
        // Headroom here is 4 x 262,144 + 65,536 = 1,114,112 bytes: an output of 1 MiB fits under
        // it and 2 MiB does not. Only one output may be live at a time, while encoding may sit
        // beside an output or other encoding.
        qint64 limit;
        QList<Kind> live; // work already reserved, 1,000 bytes each
        qint64 bytes;
        Kind kind;
        qint64 workspace;
        QString expected;
    } cases[] = {
        {"a second output fails however much is free", GiB, {Kind::output}, 0, Kind::output, 0, "budget"},
        {"encoding beside an output", GiB, {Kind::output}, 1000, Kind::encoding, 0, "ok"},
        {"encoding beside encoding", GiB, {Kind::encoding, Kind::encoding}, 1000, Kind::encoding, 0, "ok"},
        {"output above the headroom", GiB, {}, 2 * MiB, Kind::output, 0, "budget"},
        {"output within the headroom", GiB, {}, MiB, Kind::output, 0, "ok"},
        {"negative bytes", GiB, {}, -1, Kind::preview, 0, "budget"},
        {"negative workspace", GiB, {}, 0, Kind::input, -1, "budget"},
        {"negative encoding bytes", GiB, {}, -1, Kind::encoding, 0, "budget"},
        {"huge workspace saturates and fails", GiB, {}, 1, Kind::editing, maxBytes, "budget"},
        {"huge bytes beside live work saturate and fail", GiB, {Kind::preview}, maxBytes, Kind::preview, 0, "budget"},
        {"huge encoding saturates and fails", GiB, {Kind::encoding}, maxBytes, Kind::encoding, 0, "budget"},
        {"limit 0 refuses any bytes", 0, {}, 1, Kind::input, 0, "budget"},
        {"limit 0 passes zero bytes without headroom", 0, {}, 0, Kind::input, 0, "ok"},
        {"limit 0 passes zero-byte encoding", 0, {}, 0, Kind::encoding, 0, "ok"},
        {"limit 0 refuses a workspace", 0, {}, 0, Kind::preview, 1, "budget"},
    };
    for (const auto& c : cases) {
        Store store(c.limit);
        // A committed 256 KiB source: headroom 4 x 256 KiB + 64 KiB, a little over 1 MiB.
        if (c.limit > 0)
            commitImage(store, 256, 256);
        for (Kind kind : c.live)
            store.reserveWork(1000, kind, 0);
        // A refusal must leave the live work count as it was.
        const int before = store.work().size();
        Store::WorkReservation made;
        EXPECT_EQ(outcome([&] { made = store.reserveWork(c.bytes, c.kind, c.workspace); }), c.expected) << c.name;
        if (c.expected == "ok")
            EXPECT_EQ(store.work().value(made.id), made) << c.name;
        else
            EXPECT_EQ(store.work().size(), before) << c.name;
    }
}

TEST(ImageResourceStore, AccountsAndFinishWorkOnlyForTheStoredValue)
{
    Store store(GiB);
    const QUuid image = commitImage(store, 100, 100); // 40,000 bytes
    store.setDocumentBytes(1000);
    store.setCacheBytes(500);
    // Persistent bytes add sources, document and cache: 40,000 + 1,000 + 500 = 41,500; the
    // headroom is 4 x 40,000 + 65,536 = 225,536.
    EXPECT_EQ(store.persistentBytes(), 41'500);
    EXPECT_EQ(store.outputHeadroom(), 4 * 40'000 + 65'536);

    const auto preview = store.reserveWork(300, Kind::preview, 0);
    const auto encoding = store.reserveWork(700, Kind::encoding, 0);
    const auto input = store.reserveWork(16'384, Kind::input, 0);
    // The 700 bytes of encoding are left out of reservedBytes, which sums only the preview and
    // input.
    EXPECT_EQ(store.reservedBytes(), 300 + 16'384); // encoding lives in the headroom

    store.setConfiguredOutputWorkspaceBytes(MiB);
    // The configured 1 MiB, larger than 225,536, becomes the headroom, and the live 2 MiB
    // workspace of the editing work then raises it to 2 MiB.
    EXPECT_EQ(store.outputHeadroom(), MiB);
    const auto wide = store.reserveWork(0, Kind::editing, 2 * MiB);
    EXPECT_EQ(store.outputHeadroom(), 2 * MiB);

    // finishWork must ignore a value whose bytes or kind differ from the stored one, leaving the
    // preview live.
    Store::WorkReservation differentBytes = preview;
    differentBytes.bytes = 301;
    store.finishWork(differentBytes);
    Store::WorkReservation differentKind = preview;
    differentKind.kind = Kind::editing;
    store.finishWork(differentKind);
    EXPECT_TRUE(store.work().contains(preview.id));
    // Finishing each twice checks that the repeat is a no-op.
    for (const auto& done : {preview, encoding, input, wide}) {
        store.finishWork(done);
        store.finishWork(done);
    }
    EXPECT_TRUE(store.work().isEmpty());
    EXPECT_EQ(store.reservedBytes(), 0);

    // Sums of owner figures saturate instead of wrapping.
    store.setSources({{image, maxBytes}, {QUuid::createUuid(), maxBytes}});
    EXPECT_EQ(store.persistentBytes(), maxBytes);
    EXPECT_EQ(outcome([&] { store.reserveWork(0, Kind::input, 0); }), "budget");
}

TEST(ImageResourceStore, ReclaimsCachesOnceBeforeRefusing)
{
    // Limit 100,000; the callback stands in for the owner, dropping its cache to freedTo when
    // asked.
    Store store(100 * 1000);
    int reclaims = 0;
    qint64 freedTo = 0;
    store.onReclaimCaches = [&] {
        ++reclaims;
        store.setCacheBytes(freedTo);
    };

    // Passing at once never reclaims.
    store.setCacheBytes(0);
    store.finishWork(store.reserveWork(10'000, Kind::preview, 0));
    EXPECT_EQ(reclaims, 0);

    // Failing once, passing after the owner freed its caches.
    store.setCacheBytes(95'000);
    freedTo = 0;
    EXPECT_EQ(outcome([&] { store.finishWork(store.reserveWork(10'000, Kind::preview, 0)); }), "ok");
    EXPECT_EQ(reclaims, 1);

    // Still failing after one reclaim: refused, without a second request.
    store.setCacheBytes(95'000);
    // After the reclaim 94,000 + 10,000 is still over, so the request fails; each later request
    // gets its own single reclaim, bringing the count to 4.
    freedTo = 94'000;
    EXPECT_EQ(outcome([&] { store.reserveWork(10'000, Kind::preview, 0); }), "budget");
    EXPECT_EQ(reclaims, 2);
    EXPECT_EQ(outcome([&] { store.reserve(QUuid::createUuid(), 10, 10, 0, 0); }), "budget");
    EXPECT_EQ(reclaims, 3);
    EXPECT_EQ(outcome([&] { store.preflightCapture({{10, 10}}); }), "budget");
    EXPECT_EQ(reclaims, 4);

    // A refusal before any fit test (count, size, negative values) never reclaims.
    store.setPinCount(10);
    EXPECT_EQ(outcome([&] { store.reserve(QUuid::createUuid(), 10, 10, 0, 0); }), "count");
    EXPECT_EQ(outcome([&] { store.reserveWork(-1, Kind::preview, 0); }), "budget");
    EXPECT_EQ(reclaims, 4);
    EXPECT_TRUE(store.work().isEmpty());
}

// An image no budget of this size could ever hold is not blamed on the pins: with nothing
// open, "close some pins" sends the user looking for what is not there.
TEST(ImageResourceStore, AnImageTooLargeForTheWholeLimitSaysSo)
{
    Store store(GiB);
    int reclaims = 0;
    store.onReclaimCaches = [&] { ++reclaims; };
    // 8,000 x 6,000 is within the import's pixel limit: 192 MB, three times over while it is
    // decoded, and an output workspace of four times its size.
    EXPECT_EQ(outcome([&] { store.reserve(QUuid::createUuid(), 8000, 6000, 2, 0); }), "exceedsLimit");
    EXPECT_EQ(outcome([&] { store.preflightCapture({{7680, 4320}, {7680, 4320}, {7680, 4320}}); }), "exceedsLimit");
    EXPECT_EQ(reclaims, 0) << "no reclaim can help";
    EXPECT_TRUE(store.reservations().isEmpty());
    EXPECT_TRUE(store.captures().isEmpty());

    // 7,000 x 5,000 fits an empty budget, but not beside the 190 MB of encoded data its import
    // is reading: with no pin open, nothing the user closes would help.
    {
        // 190,000,000 bytes of input work stay live while the image is asked for, then are
        // finished so the next checks start from an empty budget.
        const auto reading = store.reserveWork(190'000'000, Kind::input, 0);
        try {
            store.reserve(QUuid::createUuid(), 7000, 5000, 2, 0);
            ADD_FAILURE() << "reserved beside the data being read";
        } catch (const Store::Failure& failure) {
            EXPECT_EQ(failure.reason(), Store::Failure::exceedsLimit);
            // A pixelLimit of 0 means no figure is named, since the image would fit an empty
            // budget.
            EXPECT_EQ(failure.pixelLimit(), 0) << "named a limit the image is within";
        }
        store.finishWork(reading);
    }
    EXPECT_EQ(reclaims, 1);

    // One that fits an empty budget but not beside what the pins hold: the pins are the reason.
    const QUuid pinned = commitImage(store, 7000, 7000);
    EXPECT_EQ(outcome([&] { store.reserve(QUuid::createUuid(), 5000, 5000, 2, 0); }), "budget");
    EXPECT_EQ(reclaims, 2);
    store.setSources({});
    store.setPinCount(0);
    EXPECT_EQ(outcome([&] { store.reserve(QUuid::createUuid(), 5000, 5000, 2, 0); }), "ok");
    Q_UNUSED(pinned);
}

// The refusal of an image the whole budget cannot hold names the largest one it can: an 8,000 x
// 8,000 image passes the pixel rule of 64 million and was refused without a figure, so the user
// had no size to aim for.
TEST(ImageResourceStore, TheRefusalNamesTheLargestImageTheBudgetHolds)
{
    // Returns the thrown failure; a count failure stands for no throw, which the reason checks
    // then reject.
    const auto refusal = [](const std::function<void(Store&)>& request) {
        Store store(GiB);
        try {
            request(store);
        } catch (const Store::Failure& failure) {
            return failure;
        }
        return Store::Failure(Store::Failure::count);
    };
    const auto fits = [](const std::function<void(Store&)>& request) {
        Store store(GiB);
        return outcome([&] { request(store); });
    };

    const Store::Failure image = refusal([](Store& store) { store.reserve(QUuid::createUuid(), 8000, 8000, 2, 0); });
    ASSERT_EQ(image.reason(), Store::Failure::exceedsLimit);
    EXPECT_TRUE(image.description().contains(QStringLiteral("约3800万像素"))) << image.description().toStdString();
    // side is the square root of pixelLimit, rounded down, so side x side must fit and one more
    // pixel a side must not: the named limit is tight.
    const qint64 side = qint64(std::sqrt(double(image.pixelLimit())));
    EXPECT_EQ(fits([&](Store& store) { store.reserve(QUuid::createUuid(), side, side, 2, 0); }), "ok");
    EXPECT_EQ(fits([&](Store& store) { store.reserve(QUuid::createUuid(), side + 1, side + 1, 2, 0); }), "exceedsLimit");

    // A capture counts the pixels of every display.
    const Store::Failure capture = refusal([](Store& store) { store.preflightCapture({{7680, 4320}, {7680, 4320}}); });
    ASSERT_EQ(capture.reason(), Store::Failure::exceedsLimit);
    // pixelLimit shared by two displays of 4,320 rows gives a width each, rounded down to a
    // multiple of 256; that width fits and 512 more does not.
    const qint64 width = capture.pixelLimit() / 2 / 4320 / 256 * 256;
    EXPECT_EQ(fits([&](Store& store) { store.preflightCapture({{double(width), 4320}, {double(width), 4320}}); }), "ok");
    EXPECT_EQ(fits([&](Store& store) { store.preflightCapture({{double(width + 512), 4320}, {double(width + 512), 4320}}); }),
              "exceedsLimit");
}

TEST(ImageResourceStore, FailuresCarryTheirMessages)
{
    EXPECT_EQ(Store::Failure(Store::Failure::imageTooLarge).description(),
              QStringLiteral("图片尺寸过大，请选择不超过6400万像素的图片。"));
    EXPECT_EQ(Store::Failure(Store::Failure::budget).description(),
              QStringLiteral("当前图片占用较多内存，请先处理并关闭部分贴图，再添加图片。"));
    EXPECT_EQ(Store::Failure(Store::Failure::count).description(),
              QStringLiteral("当前已有10张贴图，请先关闭部分贴图。"));
    EXPECT_EQ(Store::Failure(Store::Failure::exceedsLimit).description(),
              QStringLiteral("图片过大，超出了 Vorlith 可用的内存上限，无法添加。"));
    const struct {
        qint64 pixelLimit;
        const char* named;
    } limits[] = {
        {38'347'922, "约3800万像素"}, {10'000'000, "约1000万像素"}, {9'999'999, "约999万像素"},
        {10'000, "约1万像素"},        {9'999, "约9999像素"},
    };
    for (const auto& limit : limits)
        EXPECT_EQ(Store::Failure(Store::Failure::exceedsLimit, limit.pixelLimit).description(),
                  QStringLiteral("图片过大，超出了 Vorlith 可用的内存上限（%1），无法添加。")
                      .arg(QString::fromUtf8(limit.named)));
    // Failures equal by reason, and different reasons give different hashes here.
    EXPECT_EQ(Store::Failure(Store::Failure::count), Store::Failure(Store::Failure::count));
    EXPECT_NE(qHash(Store::Failure(Store::Failure::count)), qHash(Store::Failure(Store::Failure::budget)));
}
