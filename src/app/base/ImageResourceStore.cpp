/*
 * Keeps the accounts of an in-memory image budget: committed bytes (sources, documents, caches),
 * pending reservations and an output headroom together must stay within m_limit. Each reserve call
 * runs a fit predicate through requireFit, which reclaims caches once before throwing a Failure.
 * On success it records a reservation under a fresh id; commit or commitCapture moves its bytes
 * into m_sources, while cancel and finishWork drop it. Output and encoding work are paid from the
 * headroom rather than the reserved total. The headroom is the largest of the configured
 * workspace, the largest source's workspace, any work's workspace and the live output work.
 */
#include "app/base/ImageResourceStore.h"

#include "core/Saturating.h"

#include <QImage>

#include <algorithm>
#include <cmath>

#include <unistd.h>

namespace vorlith {

namespace {

// Bounds pins plus pending image reservations in reserve; pending captures are not counted against
// it.
constexpr int maximumImages = 10;
// What an output's workspace needs whatever the image's size.
constexpr qint64 outputWorkspaceFixedBytes = 65'536;


// reservedBytes and outputWorkBytes both use this test, so each work reservation is counted in
// exactly one of them.
bool isOutputWork(ImageResourceStore::WorkKind kind)
{
    return kind == ImageResourceStore::WorkKind::output || kind == ImageResourceStore::WorkKind::encoding;
}

} // namespace

qint64 ImageResourceStore::outputWorkspaceBytes(qint64 sourceBytes)
{
    // Example: a 1000x1000 RGBA source of 4,000,000 bytes needs 16,000,000 + 65,536 = 16,065,536
    // bytes; zero or negative gives 0, not the fixed 64 KiB.
    return sourceBytes < 1 ? 0 : saturatingAdd(saturatingMultiply(4, sourceBytes), outputWorkspaceFixedBytes);
}

namespace {

// "约3800万像素": whole 万 below ten million, whole millions above (a limit that depends on the
// request is never exact).
QString approximatePixels(qint64 pixels)
{
    constexpr qint64 wan = 10'000;
    if (pixels < wan)
        return QStringLiteral("约%1像素").arg(pixels);
    const qint64 wans = pixels / wan;
    // Example: 12,345,678 pixels give 1234 wan, rounded down to 1200; 987,654 pixels give 98 wan,
    // left as is.
    return QStringLiteral("约%1万像素").arg(wans >= 1'000 ? wans / 100 * 100 : wans);
}

std::string failureText(ImageResourceStore::Failure::Reason reason, qint64 pixelLimit)
{
    using Failure = ImageResourceStore::Failure;
    switch (reason) {
    case Failure::imageTooLarge:
        return "图片尺寸过大，请选择不超过6400万像素的图片。";
    case Failure::budget:
        return "当前图片占用较多内存，请先处理并关闭部分贴图，再添加图片。";
    case Failure::count:
        return "当前已有10张贴图，请先关闭部分贴图。";
    case Failure::exceedsLimit:
        // A limit of 0 means no figure was worked out, so the message carries no number.
        if (pixelLimit > 0)
            return QStringLiteral("图片过大，超出了 Vorlith 可用的内存上限（%1），无法添加。")
                .arg(approximatePixels(pixelLimit))
                .toStdString();
        return "图片过大，超出了 Vorlith 可用的内存上限，无法添加。";
    }
    return "";
}

} // namespace

ImageResourceStore::Failure::Failure(Reason reason, qint64 pixelLimit)
    : m_reason(reason), m_pixelLimit(reason == exceedsLimit ? std::max<qint64>(0, pixelLimit) : 0),
      m_text(failureText(reason, m_pixelLimit))
{
}

ImageResourceStore::SourceImage ImageResourceStore::SourceImage::of(const QUuid& id, const QImage& image)
{
    // bytesPerLine includes the QImage's row padding, so bytes() counts what the bitmap occupies.
    return {id, image.bytesPerLine(), image.height()};
}

qint64 ImageResourceStore::SourceImage::bytes() const
{
    return saturatingMultiply(bytesPerRow, height);
}

std::optional<qint64> ImageResourceStore::physicalMemoryBytes()
{
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    // sysconf returns -1 when a figure is unavailable, which is then treated as unknown memory.
    if (pages <= 0 || pageSize <= 0)
        return std::nullopt;
    return saturatingMultiply(pages, pageSize);
}

qint64 ImageResourceStore::defaultLimit(std::optional<qint64> physicalMemoryBytes)
{
    if (!physicalMemoryBytes)
        return defaultLimitCap;
    // Example: 4 GiB of memory gives 512 MiB; 16 GiB gives 2 GiB, capped to 1 GiB.
    return std::clamp<qint64>(*physicalMemoryBytes / 8, 0, defaultLimitCap);
}

// A supplied limit is used even above defaultLimitCap.
ImageResourceStore::ImageResourceStore(std::optional<qint64> limit)
    : m_limit(std::max<qint64>(0, limit ? *limit : defaultLimit(physicalMemoryBytes())))
{
}

qint64 ImageResourceStore::rgbaBytes(qint64 width, qint64 height)
{
    // The saturating pixel check runs first, so the plain product below is at most 256,000,000 and
    // cannot overflow.
    if (width < 1 || height < 1 || saturatingMultiply(width, height) > maximumPixels)
        throw Failure(Failure::imageTooLarge);
    return 4 * width * height;
}

qint64 ImageResourceStore::persistentBytes() const
{
    qint64 total = saturatingAdd(m_documentBytes, m_cacheBytes);
    for (const qint64 bytes : m_sources)
        total = saturatingAdd(total, bytes);
    return total;
}

qint64 ImageResourceStore::reservedBytes() const
{
    qint64 total = 0;
    for (const auto& reservation : m_reservations)
        total = saturatingAdd(total, reservation.bytes);
    for (const auto& capture : m_captures)
        total = saturatingAdd(total, capture.bytes);
    // Output and encoding work are left to outputWorkBytes, inside the headroom.
    for (const auto& work : m_work)
        if (!isOutputWork(work.kind))
            total = saturatingAdd(total, work.bytes);
    return total;
}

qint64 ImageResourceStore::outputWorkBytes() const
{
    qint64 total = 0;
    for (const auto& work : m_work)
        if (isOutputWork(work.kind))
            total = saturatingAdd(total, work.bytes);
    return total;
}

qint64 ImageResourceStore::largestSource() const
{
    qint64 largest = 0;
    for (const qint64 bytes : m_sources)
        largest = std::max(largest, bytes);
    // Pending image and capture reservations count too, so the headroom already covers outputs of
    // images not yet committed.
    for (const auto& reservation : m_reservations)
        largest = std::max(largest, reservation.sourceBytes);
    for (const auto& capture : m_captures)
        largest = std::max(largest, capture.maximumSourceBytes);
    return largest;
}

qint64 ImageResourceStore::outputHeadroom() const
{
    // Example: configured 10 MB, largest source 4 MB (workspace 16,065,536), a preview declaring a
    // 20 MB workspace and 5 MB of live output work give 20 MB.
    qint64 headroom = std::max(m_configuredOutputWorkspaceBytes, outputWorkspaceBytes(largestSource()));
    for (const auto& work : m_work)
        headroom = std::max(headroom, work.outputWorkspaceBytes);
    return std::max(headroom, outputWorkBytes());
}

bool ImageResourceStore::withinLimit(qint64 extra) const
{
    // Callers pass their headroom inside extra; it is not added here.
    return saturatingAdd(saturatingAdd(persistentBytes(), reservedBytes()), extra) <= m_limit;
}

bool ImageResourceStore::imageFits(qint64 bytes, qint64 sourceBytes) const
{
    // A new image needs its own bytes plus the larger of the current headroom and the workspace
    // its own output would need.
    return withinLimit(saturatingAdd(bytes, std::max(outputHeadroom(), outputWorkspaceBytes(sourceBytes))));
}

bool ImageResourceStore::fitsAlone(qint64 bytes, qint64 sourceBytes) const
{
    // Unlike imageFits, counts nothing held and no existing headroom.
    return saturatingAdd(bytes, outputWorkspaceBytes(sourceBytes)) <= m_limit;
}

void ImageResourceStore::requireImageFit(qint64 bytes, qint64 sourceBytes, qint64 pixels)
{
    // Closing pins cannot make room for what an empty budget could not hold: say so, and how
    // large an image it could hold, rather than ask the user to close what may not be open.
    if (!fitsAlone(bytes, sourceBytes))
        throw Failure(Failure::exceedsLimit, pixelsFittingAlone(bytes, sourceBytes, pixels));
    try {
        // Only a failure after the cache reclaim reaches the catch.
        requireFit([&] { return imageFits(bytes, sourceBytes); });
    } catch (const Failure&) {
        // With no image held, what stands in the way is the request's own work (the encoded
        // file or clipboard data it is reading): no pin the user could close would help. The
        // image itself is within what the budget holds alone, so no figure is named.
        throw Failure(holdsImages() ? Failure::budget : Failure::exceedsLimit);
    }
}

qint64 ImageResourceStore::pixelsFittingAlone(qint64 bytes, qint64 sourceBytes, qint64 pixels) const
{
    // The request's need grows with its pixels, less the fixed 64 KiB of an output's workspace.
    const double need = double(saturatingAdd(bytes, saturatingMultiply(4, sourceBytes)));
    // Example: limit 1 GiB, 8,000,000 bytes for 1,000,000 pixels with a 4,000,000-byte source:
    // need 24,000,000, room 1,073,676,288, so 44,736,512 pixels.
    const double room = double(m_limit - outputWorkspaceFixedBytes);
    // A limit at or below 64 KiB gives 0, which Failure turns into the message without a figure.
    if (pixels < 1 || !(need > 0) || !(room > 0))
        return 0;
    return qint64(std::floor(double(pixels) * room / need));
}

bool ImageResourceStore::holdsImages() const
{
    return m_pinCount > 0 || !m_sources.isEmpty() || !m_reservations.isEmpty() || !m_captures.isEmpty()
        || m_documentBytes > 0 || m_cacheBytes > 0;
}

bool ImageResourceStore::outputFits(qint64 bytes) const
{
    // Output bytes join the live output work; only the part of that sum beyond the headroom raises
    // the total.
    return withinLimit(std::max(outputHeadroom(), saturatingAdd(outputWorkBytes(), bytes)));
}

bool ImageResourceStore::workFits(qint64 bytes, qint64 outputWorkspaceBytes) const
{
    // Other work adds its bytes on top, and the workspace it declares may widen the headroom.
    return withinLimit(saturatingAdd(bytes, std::max(outputHeadroom(), outputWorkspaceBytes)));
}

void ImageResourceStore::requireFit(const std::function<bool()>& fits)
{
    if (fits())
        return;
    // The predicate is run again after the reclaim because the owner pushes new figures before
    // returning.
    if (onReclaimCaches)
        onReclaimCaches();
    if (!fits())
        throw Failure(Failure::budget);
}

ImageResourceStore::Reservation ImageResourceStore::reserve(const QUuid& sourceID, qint64 width, qint64 height,
                                                            qint64 transientMultiplier, qint64 encodedBytes)
{
    // Pins and pending image reservations together stay below the pin limit; pending
    // captures do not count.
    if (m_pinCount >= maximumImages || m_pinCount + qint64(m_reservations.size()) >= maximumImages)
        throw Failure(Failure::count);
    // rgbaBytes may throw imageTooLarge before the argument checks below, so an oversized image
    // reports its size rather than the budget.
    const qint64 sourceBytes = rgbaBytes(width, height);
    if (transientMultiplier < 0 || encodedBytes < 0)
        throw Failure(Failure::budget);
    // Only one pending reservation per source id; a second is refused as budget.
    for (const auto& pending : m_reservations)
        if (pending.sourceID == sourceID)
            throw Failure(Failure::budget);

    // A source already committed under this id is not charged again. Example: a new 1000x1000
    // image, multiplier 2, 500,000 encoded: 4,000,000 + 8,000,000 + 500,000 = 12,500,000 bytes.
    const qint64 newSourceBytes = m_sources.contains(sourceID) ? 0 : sourceBytes;
    const qint64 bytes = saturatingAdd(saturatingAdd(newSourceBytes, saturatingMultiply(sourceBytes, transientMultiplier)),
                                       encodedBytes);
    requireImageFit(bytes, sourceBytes, saturatingMultiply(width, height));

    const Reservation reservation{QUuid::createUuid(), sourceID, bytes, sourceBytes};
    m_reservations.insert(reservation.id, reservation);
    return reservation;
}

void ImageResourceStore::cancel(const Reservation& reservation)
{
    m_reservations.remove(reservation.id);
}

void ImageResourceStore::commit(const Reservation& reservation, const SourceImage& source)
{
    const auto stored = m_reservations.constFind(reservation.id);
    // A stale, mismatched or larger commit is ignored, and the reservation stays held until
    // cancelled.
    if (stored == m_reservations.constEnd() || *stored != reservation || source.id != reservation.sourceID ||
        source.bytes() > reservation.sourceBytes)
        return;
    m_reservations.erase(stored);
    // The real size, not the reserved one.
    m_sources.insert(source.id, source.bytes());
    m_pinCount = saturatingAdd(m_pinCount, 1);
}

ImageResourceStore::CaptureReservation ImageResourceStore::preflightCapture(const QList<Size>& displayPixelSizes)
{
    if (displayPixelSizes.isEmpty())
        throw Failure(Failure::imageTooLarge);
    // 2^63 as a double; a ceiled size at or above it cannot convert to qint64.
    constexpr double twoTo63 = 9223372036854775808.0;
    qint64 total = 0;
    qint64 largest = 0;
    qint64 pixels = 0;
    for (const Size& size : displayPixelSizes) {
        if (!size.isFinite() || !(size.width > 0) || !(size.height > 0))
            throw Failure(Failure::imageTooLarge);
        // Fractional display sizes round up to whole pixels.
        const double width = std::ceil(size.width);
        const double height = std::ceil(size.height);
        if (!(width < twoTo63) || !(height < twoTo63))
            throw Failure(Failure::imageTooLarge);
        // rgbaBytes validates each display and throws above 64,000,000 pixels; dividing by 4
        // recovers its pixel count.
        pixels = saturatingAdd(pixels, rgbaBytes(qint64(width), qint64(height)) / 4);
        // Captured rows are padded to 256 bytes.
        const qint64 row = (4 * qint64(width) + 255) / 256 * 256;
        const qint64 bytes = saturatingMultiply(row, qint64(height));
        total = saturatingAdd(total, bytes);
        largest = std::max(largest, bytes);
    }
    const qint64 bytes = saturatingMultiply(3, total);
    // The largest display stands as the source whose output workspace must fit.
    requireImageFit(bytes, largest, pixels);

    const CaptureReservation reservation{QUuid::createUuid(), bytes, largest, total};
    m_captures.insert(reservation.id, reservation);
    return reservation;
}

void ImageResourceStore::commitCapture(const CaptureReservation& reservation, const QList<SourceImage>& sources)
{
    const auto stored = m_captures.constFind(reservation.id);
    // Unlike commit, a mismatch here throws.
    if (stored == m_captures.constEnd() || *stored != reservation)
        throw Failure(Failure::budget);
    qint64 total = 0;
    for (const SourceImage& source : sources) {
        if (source.bytes() > reservation.maximumSourceBytes)
            throw Failure(Failure::budget);
        total = saturatingAdd(total, source.bytes());
    }
    if (total > reservation.sourceBytes)
        throw Failure(Failure::budget);
    m_captures.erase(stored);
    // Sources are inserted only after every check passed; the pin count is left to the owner.
    for (const SourceImage& source : sources)
        m_sources.insert(source.id, source.bytes());
}

void ImageResourceStore::cancelCapture(const CaptureReservation& reservation)
{
    m_captures.remove(reservation.id);
}

ImageResourceStore::WorkReservation ImageResourceStore::reserveWork(qint64 bytes, WorkKind kind,
                                                                    qint64 outputWorkspaceBytes)
{
    if (bytes < 0 || outputWorkspaceBytes < 0)
        throw Failure(Failure::budget);
    switch (kind) {
    case WorkKind::output:
        // One output at a time, and never larger than the headroom kept for it.
        for (const auto& live : m_work)
            if (live.kind == WorkKind::output)
                throw Failure(Failure::budget);
        // An output larger than the headroom is refused outright, with no cache reclaim.
        if (bytes > outputHeadroom())
            throw Failure(Failure::budget);
        requireFit([&] { return outputFits(bytes); });
        break;
    case WorkKind::encoding:
        // Encoding may run alongside an output; only the combined output work must fit.
        requireFit([&] { return outputFits(bytes); });
        break;
    case WorkKind::preview:
    case WorkKind::editing:
    case WorkKind::input:
        requireFit([&] { return workFits(bytes, outputWorkspaceBytes); });
        break;
    }
    const WorkReservation reservation{QUuid::createUuid(), bytes, kind, outputWorkspaceBytes};
    m_work.insert(reservation.id, reservation);
    return reservation;
}

void ImageResourceStore::finishWork(const WorkReservation& reservation)
{
    const auto stored = m_work.constFind(reservation.id);
    // A reservation with the same id but other fields leaves the stored one in place.
    if (stored != m_work.constEnd() && *stored == reservation)
        m_work.erase(stored);
}

} // namespace vorlith
