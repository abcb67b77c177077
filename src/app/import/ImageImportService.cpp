/*
 * Runs import batches against a shared image memory budget. openBatch and pasteBatch refuse a
 * second batch while one runs and flag the service busy for the whole batch. importFiles goes
 * through the URLs in order, skipping duplicates first by resolved path and then by device/inode,
 * and opens, budgets and reads each image file. It passes the bytes to receive, which probes,
 * reserves, decodes, offers the image to accept and commits it. pasteBatch prefers the clipboard's
 * file lists and falls back to importClipboardImage. Both clipboard paths compare the pasteboard's
 * change count with its value at the start to notice a replaced clipboard.
 */
#include "app/import/ImageImportService.h"

#include "app/base/WorkReservationLease.h"
#include "app/import/ClipboardFileList.h"
#include "app/import/ClipboardReader.h"
#include "app/import/ImageFileInput.h"
#include "app/import/ImportItemName.h"
#include "app/import/PinImageFileClassifier.h"
#include "core/CancellationError.h"
#include "core/LocalFilePath.h"
#include "core/SharedWorkQueues.h"
#include "platform/FolderAccess.h"
#include "platform/Pasteboard.h"

#include <QCoreApplication>
#include <QImageReader>
#include <QSet>
#include <QThread>

#include <cstdlib>
#include <limits>

namespace vorlith {

namespace {

using Kind = PinImageFileClassifier::Kind;
using WorkKind = ImageResourceStore::WorkKind;

// Only these two reasons end a whole batch; any other budget failure costs just the current item.
bool isCapacity(const ImageResourceStore::Failure& failure)
{
    return failure.reason() == ImageResourceStore::Failure::budget ||
           failure.reason() == ImageResourceStore::Failure::count;
}

// The key under which a batch recognises a file it has seen: the path with symbolic links
// resolved. A file that does not exist has no such path; its cleaned absolute path stands in,
// so that two missing files are two failures rather than one failure and one "duplicate".
// Paths are taken as bytes, one character a byte: names that are not UTF-8 stay apart.
QString duplicateKey(const QUrl& url)
{
    const std::optional<QByteArray> path = localFilePath::of(url);
    // A URL with no usable local path keys on its encoded form, so different URLs of this kind
    // stay distinct.
    if (!path)
        return url.toString(QUrl::FullyEncoded);
    // With a null buffer realpath allocates the result, which is freed below; it fails for a
    // missing file, and the cleaned path then serves as the key.
    char* resolved = ::realpath(path->constData(), nullptr);
    const QByteArray key = resolved ? QByteArray(resolved) : localFilePath::cleaned(*path);
    std::free(resolved);
    // Latin-1 maps each byte to one character, so two distinct byte paths always give two distinct
    // keys.
    return QString::fromLatin1(key);
}

QStringList namesFrom(const QList<QUrl>& urls, qsizetype first)
{
    QStringList names;
    // The names from index `first` to the end, for a batch's unprocessed list.
    for (qsizetype i = first; i < urls.size(); ++i)
        names << lastPathComponent(urls[i]);
    return names;
}



// The clipboard types image data is tried under, in order: PNG, TIFF, then every type the
// decoder reads. Vector types are left out: they have no pixel size of their own.
QStringList imageCandidateTypes()
{
    // PNG and TIFF come first and may appear again in the decoder's list; importClipboardImage
    // skips such repeats.
    QStringList types{QStringLiteral("image/png"), QStringLiteral("image/tiff")};
    for (const QByteArray& type : QImageReader::supportedMimeTypes()) {
        const QString name = QString::fromLatin1(type);
        // Drops every type whose name contains "svg".
        if (!name.contains(QLatin1String("svg")))
            types << name;
    }
    return types;
}

} // namespace

// ---- results ----

ImageImportService::BatchResult::BatchResult(BatchStatus status, std::weak_ptr<ImageResourceStore> resources,
                                             std::optional<ImageResourceStore::WorkReservation> metadata)
    : status(status), resources(std::move(resources)), metadata(metadata)
{
}

ImageImportService::BatchResult::~BatchResult()
{
    // Results made without bookkeeping, such as busy or cancelled ones, have nothing to finish.
    if (!metadata)
        return;
    // Captures copies of the weak pointer and the reservation, so the finish can run after this
    // result is gone.
    auto finish = [store = resources, reservation = *metadata] {
        if (const auto locked = store.lock())
            locked->finishWork(reservation);
    };
    QCoreApplication* app = QCoreApplication::instance();
    // With no application, or on its thread already, it finishes at once; otherwise the finish is
    // queued to the main thread, and it runs only if the store still exists then.
    if (!app || QThread::currentThread() == app->thread())
        finish();
    else
        QMetaObject::invokeMethod(app, std::move(finish), Qt::QueuedConnection);
}

void ImageImportService::BatchResult::releaseMetadata()
{
    if (!metadata)
        return;
    const ImageResourceStore::WorkReservation reservation = *metadata;
    // Reset before finishing, so neither a second call nor the destructor finishes it again.
    metadata.reset();
    if (const auto store = resources.lock())
        store->finishWork(reservation);
}

// ---- texts ----

QString ImageImportService::unrecognizedFileReason() { return QStringLiteral("无法识别或访问此文件。"); }
QString ImageImportService::unreadableFileReason() { return QStringLiteral("文件不可用、读取期间发生变化或没有读取权限。"); }
QString ImageImportService::noMemoryForBatchReason() { return QStringLiteral("可用内存不足，尚未读取所选文件。"); }
QString ImageImportService::clipboardChangedReason() { return QStringLiteral("剪贴板内容已变化，请重新置顶。"); }
QString ImageImportService::hostRefusedReason() { return QStringLiteral("无法创建置顶图片，原有图片仍然保留。"); }
QString ImageImportService::requestItemName() { return QStringLiteral("置顶图片"); }
QString ImageImportService::clipboardImageItemName() { return QStringLiteral("剪贴板图片"); }
QString ImageImportService::fileReferenceItemName() { return QStringLiteral("图片文件"); }

// ---- the service ----

// Security-scoped access to one file for as long as the batch works on it.
class ImageImportService::FileAccessScope {
public:
    FileAccessScope(FolderAccess* access, const QUrl& url)
    {
        // The path is recorded only when startAccess succeeds, so stopAccess only ever balances a
        // successful start.
        if (access && url.isLocalFile() && access->startAccess(url.toLocalFile())) {
            m_access = access;
            m_path = url.toLocalFile();
        }
    }
    ~FileAccessScope()
    {
        if (m_access)
            m_access->stopAccess(m_path);
    }
    FileAccessScope(const FileAccessScope&) = delete;
    FileAccessScope& operator=(const FileAccessScope&) = delete;

private:
    FolderAccess* m_access = nullptr;
    QString m_path;
};

class ImageImportService::BusyScope {
public:
    // The destructor clears the flag on every way out of the coroutine, including exceptions.
    explicit BusyScope(ImageImportService& service) : m_service(service) { m_service.m_isBusy = true; }
    ~BusyScope() { m_service.m_isBusy = false; }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

private:
    ImageImportService& m_service;
};

ImageImportService::ImageImportService(std::shared_ptr<ImageResourceStore> resources,
                                       std::shared_ptr<FolderAccess> access)
    : m_resources(std::move(resources)), m_access(std::move(access))
{
    Q_ASSERT(m_resources);
}

ImageImportService::~ImageImportService()
{
    // The destructor only asserts; a batch still running would go on using this service's members.
    Q_ASSERT(!m_isBusy); // a running batch refers to its service until it returns
}

ImageImportService::Result ImageImportService::emptyResult(BatchStatus status) const
{
    // An empty result holds no bookkeeping reservation.
    return std::make_shared<BatchResult>(status, m_resources, std::nullopt);
}

ImageImportService::Result ImageImportService::clipboardChangedResult() const
{
    Result changed = emptyResult(BatchStatus::stopped(StopReason::clipboardChanged));
    changed->failures << Failure{clipboardImageItemName(), clipboardChangedReason()};
    return changed;
}

ImageImportService::ReceiveOutcome ImageImportService::clipboardChangedOutcome(const QString& name)
{
    // Fields in order: kind, no id, the failure, no retry with another type, the stop reason.
    return ReceiveOutcome{ReceiveOutcome::Kind::rejected, {}, {name, clipboardChangedReason()}, false,
                          StopReason::clipboardChanged};
}

void ImageImportService::cancelReservation(std::optional<ImageResourceStore::Reservation>& reservation)
{
    // Reset either way, so a later call on the same optional does nothing.
    if (reservation)
        m_resources->cancel(*reservation);
    reservation.reset();
}

QCoro::Task<ImageImportService::Result> ImageImportService::openBatch(QList<QUrl> urls, Accept accept,
                                                                       std::stop_token stop)
{
    // Checked before a BusyScope exists, so refusing this call leaves the running batch's flag
    // set.
    if (m_isBusy)
        co_return emptyResult(BatchStatus::busy());
    BusyScope busy(*this);
    // Files named by the caller cannot go stale, so validity is always true.
    auto batch = importFiles(std::move(urls), [] { return true; }, std::move(accept), stop);
    Result result = co_await batch;
    co_return result;
}

QCoro::Task<ImageImportService::ReceiveOutcome>
ImageImportService::receive(QByteArray data, bool allowedFileTypesOnly, QString name, DocumentOrigin origin,
                            Validity valid, Accept accept, std::stop_token stop)
{
    std::optional<ImageResourceStore::Reservation> reservation;

    QImage image;
    QUuid sourceID;
    try {
        // The probe runs on the shared import queue with its own copy of the data handle.
        auto probe = SharedWorkQueues::imageImport().run(stop, [data, allowedFileTypesOnly](std::stop_token jobStop) {
            return ImageProbe::metadata(data, allowedFileTypesOnly, jobStop);
        });
        const Metadata metadata = co_await probe;
        // The clipboard may change while a job runs, so validity is checked again after each
        // await.
        if (!valid())
            co_return clipboardChangedOutcome(name);

        sourceID = QUuid::createUuid();
        // The bitmap's memory is reserved under a fresh source id before decoding; every failure
        // path below cancels it.
        reservation = m_resources->reserve(sourceID, metadata.width, metadata.height, 2, 0);

        auto decoding = SharedWorkQueues::imageImport().run(stop, [data, metadata](std::stop_token jobStop) {
            return ImageProbe::decode(data, metadata, jobStop);
        });
        image = co_await decoding;
        // A stop that arrives just as the decode finishes still cancels.
        throwIfStopped(stop);
    } catch (const CancellationError&) {
        cancelReservation(reservation);
        // A default ReceiveOutcome is `cancelled`, with no failure.
        co_return ReceiveOutcome{};
    } catch (const std::exception& error) {
        cancelReservation(reservation);
        // Once the clipboard has changed, any error is reported as that change and not as the
        // image's fault.
        if (!valid())
            co_return clipboardChangedOutcome(name);
        // Only the decoder's and the budget's errors carry a sentence for the user; anything
        // else (memory exhausted inside Qt, say) reads as an image that could not be read.
        ReceiveOutcome rejected{ReceiveOutcome::Kind::rejected, {}, {name, ImportError(ImportError::corrupt).description()}};
        if (const auto* importError = dynamic_cast<const ImportError*>(&error)) {
            rejected.failure.reason = importError->description();
            // A decoder error allows the clipboard path to try the next image type.
            rejected.canTryAnotherRepresentation = true;
        }
        if (const auto* budget = dynamic_cast<const ImageResourceStore::Failure*>(&error)) {
            rejected.failure.reason = budget->description();
            // A capacity failure stops the batch; other budget failures reject only this image.
            if (isCapacity(*budget))
                rejected.stop = StopReason::capacity;
        }
        co_return rejected;
    }

    // One last check before the image is offered, so a stale clipboard never produces a pin.
    if (!valid()) {
        cancelReservation(reservation);
        co_return clipboardChangedOutcome(name);
    }

    ImportedImage imported;
    imported.source.id = sourceID;
    imported.source.image = image;
    const Size pixels{double(image.width()), double(image.height())};
    imported.source.geometry = CaptureGeometry{pixels, pixels};
    imported.origin = origin;
    // A missing accept function counts as a refusal, and the batch stops with hostRefused.
    if (!accept || !accept(imported)) {
        cancelReservation(reservation);
        co_return ReceiveOutcome{ReceiveOutcome::Kind::rejected, {}, {name, hostRefusedReason()}, false,
                                 StopReason::hostRefused};
    }
    // Committing hands the reservation to the stored image; the reset keeps anything from
    // cancelling it later.
    m_resources->commit(*reservation, ImageResourceStore::SourceImage::of(sourceID, image));
    reservation.reset();
    if (onAccepted)
        onAccepted();
    co_return ReceiveOutcome{ReceiveOutcome::Kind::accepted, sourceID};
}

QCoro::Task<ImageImportService::Result> ImageImportService::importFiles(QList<QUrl> urls, Validity valid,
                                                                         Accept accept, std::stop_token stop)
{
    std::optional<ImageResourceStore::WorkReservation> metadata;
    try {
        // Reserves the bookkeeping for the whole URL list; if that fails, no file is read and only
        // a count of the unprocessed files is given.
        metadata = m_resources->reserveWork(ImageProbe::metadataBytes(urls), WorkKind::input, 0);
    } catch (const ImageResourceStore::Failure&) {
        Result refused = emptyResult(BatchStatus::stopped(StopReason::capacity));
        refused->undisclosedUnprocessedCount = urls.size();
        refused->failures << Failure{requestItemName(), noMemoryForBatchReason()};
        co_return refused;
    }
    // The result owns the bookkeeping reservation from here on, through every return below.
    Result result = std::make_shared<BatchResult>(BatchStatus::completed(), m_resources, metadata);
    QSet<QString> seenPaths;
    QSet<ImageFileInput::Identity> seenFiles;

    for (qsizetype i = 0; i < urls.size(); ++i) {
        const QUrl& url = urls[i];
        const QString name = lastPathComponent(url);
        if (stop.stop_requested()) {
            // A stop before a file lists that file and every later one as unprocessed.
            result->status = BatchStatus::cancelled();
            result->unprocessed = namesFrom(urls, i);
            co_return result;
        }
        if (!valid()) {
            result->status = BatchStatus::stopped(StopReason::clipboardChanged);
            result->unprocessed = namesFrom(urls, i);
            result->failures << Failure{clipboardImageItemName(), clipboardChangedReason()};
            co_return result;
        }
        // Held for the rest of this iteration, across its awaits, and released on every continue.
        FileAccessScope access(m_access.get(), url);

        // Path duplicates are caught before classification, e.g. a/b.png and a/./b.png resolve
        // alike, so the second is skipped.
        const QString key = duplicateKey(url);
        if (seenPaths.contains(key)) {
            result->skipped << name;
            continue;
        }
        seenPaths.insert(key);

        const Kind kind = PinImageFileClassifier::classify(url);
        // Non-images are skipped quietly, while files that cannot be classified count as failures.
        if (kind == Kind::nonImage) {
            result->skipped << name;
            continue;
        }
        if (kind == Kind::unknown) {
            result->failures << Failure{name, unrecognizedFileReason()};
            continue;
        }

        std::optional<ReceiveOutcome> outcome;
        try {
            auto input = std::make_shared<ImageFileInput>(url);
            // The device/inode check also catches hard links, which have distinct resolved paths;
            // leaving here destroys the input and closes its descriptor.
            if (seenFiles.contains(input->identity())) {
                result->skipped << name;
                continue;
            }
            seenFiles.insert(input->identity());

            const qint64 size = input->byteCount();
            // Guards the doubling below against overflow; the budget failure counts as capacity
            // and stops the batch.
            if (size > std::numeric_limits<qint64>::max() / 2)
                throw ImageResourceStore::Failure(ImageResourceStore::Failure::budget);
            // Twice the file size is reserved before reading, and the lease holds that reservation
            // through the read and the receive.
            WorkReservationLease work(m_resources, m_resources->reserveWork(2 * size, WorkKind::input, 0));

            auto reading = SharedWorkQueues::imageImport().run(
                stop, [input](std::stop_token jobStop) { return input->read(jobStop); });
            QByteArray bytes = co_await reading;

            // File bytes are limited to the allowed file types; clipboard data is not.
            auto receiving = receive(std::move(bytes), true, name, DocumentOrigin::localFile, valid, accept, stop);
            outcome = co_await receiving;
        } catch (const CancellationError&) {
            result->status = BatchStatus::cancelled();
            // A cancelled file counts as unprocessed, from index i onward; after a capacity
            // failure the file is listed as failed and unprocessed starts at i + 1.
            result->unprocessed = namesFrom(urls, i);
            co_return result;
        } catch (const ImageResourceStore::Failure& failure) {
            result->failures << Failure{name, failure.description()};
            if (isCapacity(failure)) {
                result->status = BatchStatus::stopped(StopReason::capacity);
                result->unprocessed = namesFrom(urls, i + 1);
                co_return result;
            }
            continue;
        } catch (const std::exception&) {
            // File open and read errors, and any other exception, all report the one unreadable
            // sentence.
            result->failures << Failure{name, unreadableFileReason()};
            continue;
        }

        // outcome is always set here, since every other path through the try either continues or
        // returns.
        switch (outcome->kind) {
        case ReceiveOutcome::Kind::accepted:
            result->acceptedIDs << outcome->id;
            break;
        case ReceiveOutcome::Kind::rejected:
            result->failures << outcome->failure;
            // A rejection that carries a stop reason, such as capacity, hostRefused or
            // clipboardChanged, ends the batch.
            if (outcome->stop) {
                result->status = BatchStatus::stopped(*outcome->stop);
                result->unprocessed = namesFrom(urls, i + 1);
                co_return result;
            }
            break;
        case ReceiveOutcome::Kind::cancelled:
            result->status = BatchStatus::cancelled();
            result->unprocessed = namesFrom(urls, i);
            co_return result;
        }
    }
    co_return result;
}

// ---- the clipboard ----

QCoro::Task<ImageImportService::Result> ImageImportService::pasteBatch(std::shared_ptr<Pasteboard> pasteboard,
                                                                        Accept accept, std::stop_token stop)
{
    if (m_isBusy)
        co_return emptyResult(BatchStatus::busy());
    BusyScope busy(*this);
    // A missing pasteboard is treated like an empty clipboard and gives the noImage failure.
    if (!pasteboard) { // no clipboard at all reads as an empty one
        Result nothing = emptyResult(BatchStatus::completed());
        nothing->failures << Failure{requestItemName(), ImportError(ImportError::noImage).description()};
        co_return nothing;
    }
    // Any later difference from this count means the clipboard was replaced.
    const qint64 startCount = pasteboard->changeCount();

    QList<QStringList> items;
    try {
        auto listing = ClipboardReader::items(*pasteboard, stop);
        items = co_await listing;
        const QStringList offered = ClipboardReader::types(items);

        // File references first: the plain URI list, else the file managers' own list.
        ClipboardFileList files;
        const QStringList fileListTypes{ClipboardFileList::uriListType(), ClipboardFileList::copiedFilesType()};
        for (const QString& type : fileListTypes) {
            // A type is skipped once an earlier one yielded files, or when it is not offered; a
            // URI list of only web links yields none, so the copied-files list is still tried.
            if (!files.files.isEmpty() || !offered.contains(type))
                continue;
            auto reading = ClipboardReader::data(*pasteboard, items, type, stop);
            const std::optional<QByteArray> data = co_await reading;
            ClipboardFileList found;
            if (data)
                found = type == ClipboardFileList::uriListType() ? ClipboardFileList::fromUriList(*data)
                                                                 : ClipboardFileList::fromCopiedFiles(*data);
            else if (type == ClipboardFileList::copiedFilesType())
                found.fileReferencePresent = true; // only file managers offer it
            files.fileReferencePresent = files.fileReferencePresent || found.fileReferencePresent;
            // Replaces rather than appends, and is reached only while no files were found.
            files.files = found.files;
        }
        // Checked after the lists are read and before any file is imported.
        if (pasteboard->changeCount() != startCount)
            co_return clipboardChangedResult();

        if (!files.files.isEmpty()) {
            // The closure keeps the pasteboard alive and compares its change count with the start
            // value.
            const Validity valid = [pasteboard, startCount] { return pasteboard->changeCount() == startCount; };
            auto batch = importFiles(files.files, valid, std::move(accept), stop);
            Result result = co_await batch;
            co_return result;
        }
        // File references that gave no local file, e.g. only remote file URIs, end with one
        // corrupt failure.
        if (files.fileReferencePresent) {
            Result unreadable = emptyResult(BatchStatus::completed());
            unreadable->failures << Failure{fileReferenceItemName(), ImportError(ImportError::corrupt).description()};
            co_return unreadable;
        }
    } catch (const CancellationError&) {
        // Cancelled while listing or reading the clipboard: an empty cancelled result.
        co_return emptyResult(BatchStatus::cancelled());
    }

    // The listed items are passed on, so the clipboard is not listed again.
    auto image = importClipboardImage(std::move(pasteboard), startCount, items, std::move(accept), stop);
    Result result = co_await image;
    co_return result;
}

QCoro::Task<ImageImportService::Result> ImageImportService::importClipboardImage(std::shared_ptr<Pasteboard> pasteboard,
                                                                                  qint64 startCount, QList<QStringList> items,
                                                                                  Accept accept, std::stop_token stop)
{
    const Validity valid = [pasteboard, startCount] { return pasteboard->changeCount() == startCount; };
    const QString name = clipboardImageItemName();
    Result result = emptyResult(BatchStatus::completed());
    std::optional<Failure> firstFailure;
    QSet<QString> tried;
    const QStringList offered = ClipboardReader::types(items);

    for (const QString& type : imageCandidateTypes()) {
        // Skips types already tried, such as PNG appearing a second time in the candidate list.
        if (tried.contains(type))
            continue;
        tried.insert(type);
        if (!offered.contains(type))
            continue;
        // Stop and validity are checked before each type is read.
        if (stop.stop_requested())
            co_return emptyResult(BatchStatus::cancelled());
        if (!valid())
            co_return clipboardChangedResult();

        std::optional<QByteArray> data;
        try {
            auto reading = ClipboardReader::data(*pasteboard, items, type, stop);
            data = co_await reading;
        } catch (const CancellationError&) {
            co_return emptyResult(BatchStatus::cancelled());
        }
        if (!valid())
            co_return clipboardChangedResult();
        if (!data) {
            // Only the first failure is kept; it is reported if no type gets pinned.
            if (!firstFailure)
                firstFailure = Failure{name, ImportError(ImportError::corrupt).description()};
            continue;
        }

        std::optional<ImageResourceStore::WorkReservation> work;
        try {
            // Reserves the raw data size for as long as receive holds the bytes.
            work = m_resources->reserveWork(data->size(), WorkKind::input, 0);
        } catch (const ImageResourceStore::Failure& failure) {
            // Any failure to reserve this memory stops the paste with capacity status.
            result->status = BatchStatus::stopped(StopReason::capacity);
            result->failures << Failure{name, failure.description()};
            co_return result;
        }
        ReceiveOutcome outcome;
        {
            // The lease ends with this block, so the data reservation ends as soon as receive
            // returns.
            WorkReservationLease finished(m_resources, *work);
            auto receiving = receive(std::move(*data), false, name, DocumentOrigin::clipboardImage, valid, accept, stop);
            outcome = co_await receiving;
        }

        switch (outcome.kind) {
        case ReceiveOutcome::Kind::accepted:
            result->acceptedIDs << outcome.id;
            co_return result;
        case ReceiveOutcome::Kind::rejected:
            // A decoder error moves on to the next offered type.
            if (outcome.canTryAnotherRepresentation) {
                if (!firstFailure)
                    firstFailure = outcome.failure;
                continue;
            }
            // Any other rejection ends the paste, with its stop reason when it has one.
            if (outcome.stop)
                result->status = BatchStatus::stopped(*outcome.stop);
            result->failures << outcome.failure;
            co_return result;
        case ReceiveOutcome::Kind::cancelled:
            co_return emptyResult(BatchStatus::cancelled());
        }
    }
    // No type was pinned: reports the first failure seen, or noImage when none was readable.
    result->failures << firstFailure.value_or(Failure{requestItemName(), ImportError(ImportError::noImage).description()});
    co_return result;
}

} // namespace vorlith
