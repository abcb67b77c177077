/*
 * Reads which items the front file manager has selected and which location it shows, and sorts the
 * outcome into result kinds a pin request can act on. snapshot checks the origin on the main
 * thread, then spawns two tasks that race through one OneShot: the blocking readSelection on the
 * shared file manager queue, and a timer of the same budget. A StopHook lets the caller's
 * cancellation end the wait early. readSelection checks permission without prompting, then
 * readItems fetches the location, the count, each item and the location again, checking stop and
 * deadline before each exchange. Endpoint failures arrive as FileManagerError and are mapped to
 * result kinds.
 */
#include "app/shell/pinrequests/FileManagerSelectionReader.h"

#include "app/import/PinImageFileClassifier.h"
#include "core/Async.h"
#include "core/CancellationError.h"
#include "core/OneShot.h"
#include "core/SharedWorkQueues.h"
#include "core/TaskHandle.h"
#include "platform/ApplicationFocus.h"

#include <QStringDecoder>

namespace vorlith {

namespace {

using Clock = std::chrono::steady_clock;

// Before each exchange: a cancelled read stops, a spent budget is a time-out.
void checkTurn(std::stop_token stop, FileManagerEndpoint::Deadline deadline)
{
    // Cancellation is checked first, so a cancelled read stops as cancelled even when its time has
    // also run out.
    throwIfStopped(stop);
    if (Clock::now() >= deadline)
        throw FileManagerError(FileManagerError::Code::timedOut);
}

std::optional<QUrl> fileURL(const QByteArray& bytes)
{
    // The stateless decoder flags any invalid byte, so an item that is not UTF-8 is refused rather
    // than read with replacement characters.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    const QUrl url(text, QUrl::StrictMode);
    // StrictMode rejects malformed encoding; a valid URL that is not a local file is refused as
    // well.
    if (!url.isValid() || !url.isLocalFile())
        return std::nullopt;
    return url;
}

FileManagerSelectionResult classified(const QList<QUrl>& urls, const FileManagerLocation& location)
{
    // One image anywhere makes the whole list, non-images included, the selection. Otherwise one
    // item of unknown kind makes it unavailable. Only items that are all non-images, or no items
    // at all, give noImages with the location.
    bool unknown = false;
    for (const QUrl& url : urls) {
        switch (PinImageFileClassifier::classify(url)) {
        case PinImageFileClassifier::Kind::image:
            return FileManagerSelectionResult::selected(FileManagerSnapshot{urls, location});
        case PinImageFileClassifier::Kind::unknown:
            unknown = true;
            break;
        case PinImageFileClassifier::Kind::nonImage:
            break;
        }
    }
    if (unknown)
        return FileManagerSelectionResult::unavailable(FileManagerSelectionReader::unrecognizedItemsMessage());
    return FileManagerSelectionResult::noImages(location);
}

FileManagerSelectionResult readItems(FileManagerEndpoint& endpoint, qint32 pid, FileManagerEndpoint::Deadline deadline,
                                std::stop_token stop)
{
    checkTurn(stop, deadline);
    const FileManagerLocation first = endpoint.location(pid, deadline);
    checkTurn(stop, deadline);
    const std::optional<qint64> count = endpoint.selectionCount(pid, deadline);
    // An absent count, a negative one, or one above itemLimit (10,000) is refused whole rather
    // than read in part.
    if (!count || *count < 0 || *count > FileManagerSelectionReader::itemLimit)
        return FileManagerSelectionResult::unavailable(FileManagerSelectionReader::incompleteSelectionMessage());
    QList<QUrl> urls;
    urls.reserve(*count);
    // Items are numbered from 1: a count of 3 asks for items 1, 2 and 3.
    for (qint64 index = 1; index <= *count; ++index) {
        checkTurn(stop, deadline);
        const std::optional<QByteArray> item = endpoint.selectionItem(pid, index, deadline);
        const std::optional<QUrl> url = item ? fileURL(*item) : std::nullopt;
        // One missing or unusable item fails the whole read, so a partial selection is never
        // returned.
        if (!url)
            return FileManagerSelectionResult::unavailable(FileManagerSelectionReader::unreadableItemsMessage());
        urls << *url;
    }
    checkTurn(stop, deadline);
    // Read again after the items. If the user moved elsewhere meanwhile, the items may belong to
    // another place, so the result is contextChanged.
    if (endpoint.location(pid, deadline) != first)
        return FileManagerSelectionResult::contextChanged();
    return classified(urls, first);
}

} // namespace

FileManagerSelectionReader::FileManagerSelectionReader(std::shared_ptr<FileManagerEndpoint> endpoint, FrontIdentity frontIdentity,
                                             std::function<bool()> hasScreens, std::chrono::milliseconds budget)
    : m_endpoint(std::move(endpoint))
    , m_frontIdentity(std::move(frontIdentity))
    , m_hasScreens(std::move(hasScreens))
    , m_budget(budget)
{
}

FileManagerSelectionReader::FrontIdentity FileManagerSelectionReader::focusIdentity(std::shared_ptr<ApplicationFocus> focus)
{
    return [focus = std::move(focus)]() -> Identity {
        if (!focus)
            return {};
        const std::optional<FrontApplication> front = focus->frontApplication();
        if (!front)
            return {};
        return Identity{front->pid, front->windowClass};
    };
}

bool FileManagerSelectionReader::isFileManager(const PinOriginContext& origin) const
{
    // The origin must carry an identity, and the endpoint must recognise it as a file manager.
    return origin.frontBundleID && m_endpoint && m_endpoint->isFileManager(origin.frontBundleID);
}

bool FileManagerSelectionReader::matches(const FrontIdentity& frontIdentity, const PinOriginContext& origin)
{
    // With no identity function the front is an empty Identity, which matches only an origin whose
    // pid and identity are both absent.
    const Identity front = frontIdentity ? frontIdentity() : Identity{};
    return front == Identity{origin.frontPID, origin.frontBundleID};
}

QCoro::Task<FileManagerSelectionResult> FileManagerSelectionReader::snapshot(PinOriginContext origin, std::stop_token stop)
{
    // Both checks run before any work is queued.
    if (!isFileManager(origin) || !matches(m_frontIdentity, origin))
        co_return FileManagerSelectionResult::contextChanged();
    // A missing display check counts the same as no display.
    if (!m_hasScreens || !m_hasScreens())
        co_return FileManagerSelectionResult::unavailable(noScreenMessage());

    // Nothing of the reader is read after the wait but these copies.
    const FrontIdentity frontIdentity = m_frontIdentity;
    const std::shared_ptr<FileManagerEndpoint> endpoint = m_endpoint;
    const std::chrono::milliseconds budget = m_budget;

    // The first of: the read's answer, the budget's end, the caller giving up (nothing).
    OneShot<std::optional<FileManagerSelectionResult>> first;
    TaskHandle query = TaskHandle::spawn([first, endpoint, origin, budget](std::stop_token queryStop) mutable -> QCoro::Task<> {
        try {
            // The job's stop token reaches readSelection, where checkTurn tests it before each
            // exchange, so cancelling query stops the read between exchanges.
            auto job = SharedWorkQueues::fileManagerReads().run(queryStop, [endpoint, origin, budget](std::stop_token jobStop) {
                return readSelection(*endpoint, origin, budget, jobStop);
            });
            FileManagerSelectionResult result = co_await job;
            first.resume(std::optional(std::move(result)));
        } catch (const CancellationError&) {
            first.resume(std::optional(FileManagerSelectionResult::contextChanged()));
        } catch (...) {
            first.resume(std::optional(FileManagerSelectionResult::unavailable(readFailedMessage())));
        }
    });
    TaskHandle timer = TaskHandle::spawn([first, budget](std::stop_token timerStop) mutable -> QCoro::Task<> {
        auto sleep = sleepFor(budget, timerStop);
        co_await sleep; // a cancelled sleep throws and ends the task without an answer
        // The timer bounds the main thread's wait even when the job is still queued behind another
        // read and has not started its own deadline.
        first.resume(std::optional(FileManagerSelectionResult::timedOut()));
    });
    std::optional<FileManagerSelectionResult> element;
    {
        // The hook lives only for the wait. Cancellation resumes with nullopt, which the check
        // below turns into contextChanged.
        StopHook givenUp(stop, [first]() mutable { first.resume(std::nullopt); });
        auto answer = first;
        element = co_await answer;
    }
    // Whichever task lost the race is stopped. The timer's cancelled sleep throws, so it ends
    // without resuming.
    query.cancel();
    timer.cancel();

    // A caller's stop wins even over an answer that already arrived.
    if (!element || stop.stop_requested())
        co_return FileManagerSelectionResult::contextChanged();
    // The front is compared again after the wait, so a selection read while the user switched
    // applications is discarded.
    if (!matches(frontIdentity, origin))
        co_return FileManagerSelectionResult::contextChanged();
    co_return std::move(*element);
}

QCoro::Task<FileManagerPermission> FileManagerSelectionReader::requestPermission(PinOriginContext origin, std::stop_token stop)
{
    // Without a process id there is no file manager to ask about.
    if (!isFileManager(origin) || !origin.frontPID)
        co_return FileManagerPermission::unavailable;
    const std::shared_ptr<FileManagerEndpoint> endpoint = m_endpoint;
    const qint32 pid = *origin.frontPID;
    try {
        // Passing true lets the endpoint ask the user; readSelection passes false and never
        // prompts.
        auto job = SharedWorkQueues::fileManagerReads().run(stop, [endpoint, pid] { return endpoint->permission(pid, true); });
        const FileManagerEndpoint::Permission permission = co_await job;
        switch (permission) {
        case FileManagerEndpoint::Permission::granted:
            co_return FileManagerPermission::granted;
        case FileManagerEndpoint::Permission::needsConsent:
            co_return FileManagerPermission::needsConsent;
        case FileManagerEndpoint::Permission::denied:
            co_return FileManagerPermission::denied;
        case FileManagerEndpoint::Permission::unavailable:
            break;
        }
    } catch (...) {
    }
    // The unavailable permission and every exception, cancellation included, end here.
    co_return FileManagerPermission::unavailable;
}

FileManagerSelectionResult FileManagerSelectionReader::readSelection(FileManagerEndpoint& endpoint, const PinOriginContext& origin,
                                                           std::chrono::milliseconds budget, std::stop_token stop)
{
    // Without a process id the reader cannot be sure which application it would read.
    if (!origin.frontPID)
        return FileManagerSelectionResult::contextChanged();
    const qint32 pid = *origin.frontPID;
    // Only granted goes on to read the items.
    switch (endpoint.permission(pid, false)) {
    case FileManagerEndpoint::Permission::granted:
        break;
    case FileManagerEndpoint::Permission::needsConsent:
        return FileManagerSelectionResult::needsConsent();
    case FileManagerEndpoint::Permission::denied:
        return FileManagerSelectionResult::denied();
    case FileManagerEndpoint::Permission::unavailable:
        return FileManagerSelectionResult::unavailable(unavailableMessage());
    }
    // Counted from after the permission check. Snapshot's timer started earlier, so it may end the
    // wait first.
    const FileManagerEndpoint::Deadline deadline = Clock::now() + budget;
    try {
        return readItems(endpoint, pid, deadline, stop);
    } catch (const FileManagerError& error) {
        switch (error.code()) {
        case FileManagerError::Code::needsConsent:
            return FileManagerSelectionResult::needsConsent();
        case FileManagerError::Code::notPermitted:
            return FileManagerSelectionResult::denied();
        case FileManagerError::Code::timedOut:
            return FileManagerSelectionResult::timedOut();
        // Every other error code means the window could not be confirmed. Exceptions other than
        // FileManagerError pass on to the caller.
        default:
            return FileManagerSelectionResult::unavailable(unknownWindowMessage());
        }
    }
}

QString FileManagerSelectionReader::noScreenMessage() { return QStringLiteral("没有可用的显示器，请稍后重试。"); }
QString FileManagerSelectionReader::unavailableMessage() { return QStringLiteral("文件管理器暂时不可用，请稍后重试。"); }
// Given when the count is absent, negative, or over itemLimit.
QString FileManagerSelectionReader::incompleteSelectionMessage()
{
    return QStringLiteral("无法完整读取文件管理器选择，请减少选中项后重试。");
}
// Given when an item's bytes are missing, not UTF-8, or not a local file URL.
QString FileManagerSelectionReader::unreadableItemsMessage() { return QStringLiteral("部分选中项无法读取，请重新选择图片。"); }
// Given when no item is an image and at least one could not be classified.
QString FileManagerSelectionReader::unrecognizedItemsMessage() { return QStringLiteral("部分选中项无法识别，请重新选择图片。"); }
QString FileManagerSelectionReader::unknownWindowMessage()
{
    return QStringLiteral("无法确认当前文件管理器窗口，请重新选择图片后重试。");
}
QString FileManagerSelectionReader::readFailedMessage()
{
    return QStringLiteral("无法读取文件管理器中选中的图片，请重新选择后再试。");
}

} // namespace vorlith
