/*
 * Turns each request's entries into local file URLs and opens folder access for every path. It
 * records the opened paths under the request's origin id, then hands the files to the road's
 * callback. A refusal ends that access at once. An accepted request keeps its access until
 * finishRequest or finishAllRequests runs, and the destructor also runs finishAllRequests. onIdle
 * fires when the last open request is finished.
 */
#include "app/shell/pinrequests/PinServiceProvider.h"

#include "core/LocalFilePath.h"
#include "platform/FolderAccess.h"

#include <QDir>

namespace vorlith {

PinServiceProvider::PinServiceProvider(OnFiles onFiles, std::shared_ptr<FolderAccess> folderAccess,
                                       std::function<PinOriginContext()> captureOrigin)
    : m_onFiles(std::move(onFiles))
    , m_folderAccess(std::move(folderAccess))
    , m_captureOrigin(std::move(captureOrigin))
{
}

PinServiceProvider::~PinServiceProvider()
{
    // Every request still recorded has its access stopped here, so onIdle may also be called
    // during destruction.
    finishAllRequests();
}

QList<QUrl> PinServiceProvider::files(const QStringList& entries)
{
    QList<QUrl> urls;
    for (const QString& entry : entries) {
        if (entry.startsWith(QStringLiteral("file:"), Qt::CaseInsensitive)) {
            // A file: entry that localFilePath::of cannot turn into a path is dropped; the others
            // are rebuilt from the path's bytes.
            if (const std::optional<QByteArray> path = localFilePath::of(QUrl(entry, QUrl::StrictMode)))
                urls << localFilePath::urlOf(*path);
        } else if (!entry.isEmpty() && QDir::isAbsolutePath(entry) && !entry.contains(QChar(0))) {
            // A plain entry counts only when it is non-empty, absolute and free of NUL;
            // "shots/a.png" or "" is dropped.
            urls << QUrl::fromLocalFile(entry);
        }
    }
    return urls;
}

std::optional<PinServiceProvider::Refusal> PinServiceProvider::pinSelectedImages(const QStringList& entries)
{
    const QList<QUrl> urls = files(entries);
    if (urls.isEmpty())
        return Refusal{noFilesMessage()};
    // Without a captureOrigin callback, each request gets a fresh id with trigger service.
    const PinOriginContext origin = m_captureOrigin ? m_captureOrigin() : PinOriginContext{QUuid::createUuid(), PinTrigger::service};
    QStringList started;
    if (m_folderAccess) {
        for (const QUrl& url : urls) {
            const QString path = url.toLocalFile();
            // Only paths whose access actually started are listed, so finishRequest stops exactly
            // those.
            if (m_folderAccess->startAccess(path))
                started << path;
        }
    }
    // The request is recorded even with an empty list, so it counts as open, and onIdle waits for
    // it, until it is finished.
    m_access[origin.id] = started;
    std::optional<Refusal> refusal = m_onFiles ? m_onFiles(urls, origin) : Refusal{refusedMessage()};
    // On refusal the access ends now; on acceptance it stays open until the road calls
    // finishRequest with origin.id.
    if (refusal)
        finishRequest(origin.id);
    return refusal;
}

void PinServiceProvider::finishRequest(const QUuid& requestID)
{
    const auto entry = m_access.find(requestID);
    if (entry == m_access.end())
        return;
    // The list is copied before the erase invalidates the entry.
    const QStringList paths = entry->second;
    m_access.erase(entry);
    if (m_folderAccess) {
        for (const QString& path : paths)
            m_folderAccess->stopAccess(path);
    }
    // Reached only when this call removed a request; if none remain, the provider has gone idle.
    if (m_access.empty() && onIdle)
        onIdle();
}

void PinServiceProvider::finishAllRequests()
{
    // Ids are collected first because finishRequest erases from the map being walked.
    std::vector<QUuid> ids;
    for (const auto& [id, paths] : m_access)
        ids.push_back(id);
    for (const QUuid& id : ids)
        finishRequest(id);
}

QString PinServiceProvider::noFilesMessage()
{
    return QStringLiteral("没有可用的图片文件，请在桌面或文件管理器中重新选择图片。");
}

QString PinServiceProvider::refusedMessage() { return QStringLiteral("当前正在处理其他操作，请稍后再置顶图片。"); }

} // namespace vorlith
