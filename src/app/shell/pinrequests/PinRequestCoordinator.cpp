/*
 * Decides a pin request's source in two steps. prepare reads the file manager's selection, but
 * only when the reader says the origin's front application is a file manager. resolve passes that
 * reading through fileManagerState into PinSourcePolicy. The result is the clipboard, the selected
 * files with an anchor, or a message. For a needsConsent reading, resolve first asks for
 * permission and turns the answer into a message. No state is kept between requests; the reader is
 * shared.
 */
#include "app/shell/pinrequests/PinRequestCoordinator.h"

namespace vorlith {

using FileManagerState = PinSourcePolicy::FileManagerState;

PinRequestCoordinator::PinRequestCoordinator(std::shared_ptr<FileManagerSelectionReader> fileManagerSelection)
    : fileManagerSelection(std::move(fileManagerSelection))
{
}

QCoro::Task<PreparedPinRequest> PinRequestCoordinator::prepare(PinOriginContext origin, std::stop_token stop)
{
    // No reader, or no file manager in front: the request carries no reading. resolve then passes
    // nullopt on to the policy.
    if (!fileManagerSelection || !fileManagerSelection->isFileManager(origin))
        co_return PreparedPinRequest{std::move(origin), std::nullopt};
    auto read = fileManagerSelection->snapshot(origin, stop);
    FileManagerSelectionResult result = co_await read;
    co_return PreparedPinRequest{std::move(origin), std::move(result)};
}

// Each Kind maps to the state of the same meaning. An absent reading stays absent, meaning nothing
// was read.
std::optional<FileManagerState> PinRequestCoordinator::fileManagerState(const std::optional<FileManagerSelectionResult>& result)
{
    if (!result)
        return std::nullopt;
    switch (result->kind()) {
    case FileManagerSelectionResult::Kind::selected:
        return FileManagerState::selectedImages;
    case FileManagerSelectionResult::Kind::noImages:
        return FileManagerState::confirmedNoImages;
    case FileManagerSelectionResult::Kind::unavailable:
        return FileManagerState::unavailable;
    case FileManagerSelectionResult::Kind::needsConsent:
        return FileManagerState::needsConsent;
    case FileManagerSelectionResult::Kind::denied:
        return FileManagerState::denied;
    case FileManagerSelectionResult::Kind::timedOut:
        return FileManagerState::timedOut;
    case FileManagerSelectionResult::Kind::contextChanged:
        return FileManagerState::contextChanged;
    }
    // Reached only by a value outside the enum; it counts as unavailable.
    return FileManagerState::unavailable;
}

QCoro::Task<PinRequestCoordinator::Resolution> PinRequestCoordinator::resolve(PreparedPinRequest request,
                                                                              std::stop_token stop)
{
    // The front-application test is asked again here, using the origin recorded in the request.
    const bool frontIsFileManager = fileManagerSelection && fileManagerSelection->isFileManager(request.origin);
    const PinSourcePolicy::Source source = PinSourcePolicy::resolve(frontIsFileManager, fileManagerState(request.fileManagerSelection));
    switch (source.kind()) {
    case PinSourcePolicy::Source::Kind::clipboard:
        co_return Resolution::clipboard();
    case PinSourcePolicy::Source::Kind::fileManagerFiles: {
        // Dereferenced without a check. This branch relies on the policy choosing files only for a
        // selected reading, which is the only kind that carries a snapshot.
        const FileManagerSnapshot& snapshot = *request.fileManagerSelection->snapshot();
        std::optional<Point> anchor;
        // Only a selection made in a window gives an anchor. For the desktop it stays absent, and
        // the import then falls back to the pointer's position.
        if (snapshot.location.kind() == FileManagerLocation::Kind::window)
            anchor = snapshot.location.bounds().center();
        co_return Resolution::files(snapshot.urls, anchor);
    }
    case PinSourcePolicy::Source::Kind::failure:
        break;
    }
    // A failure with no reading at all gets the generic not-read sentence.
    if (!request.fileManagerSelection)
        co_return Resolution::message(notReadMessage());
    switch (*source.failureState()) {
    case FileManagerState::unavailable:
        // An unavailable reading shows the sentence the reader supplied.
        co_return Resolution::message(request.fileManagerSelection->message());
    case FileManagerState::timedOut:
        co_return Resolution::message(timedOutMessage());
    case FileManagerState::contextChanged:
        co_return Resolution::message(contextChangedMessage());
    case FileManagerState::denied:
        co_return Resolution::message(deniedMessage());
    case FileManagerState::needsConsent:
        break;
    case FileManagerState::selectedImages:
    case FileManagerState::confirmedNoImages:
        co_return Resolution::message(notReadMessage()); // never a failure
    }
    // Only a needsConsent reading gets this far. Even when permission is granted, the request ends
    // in a message, so the user must pin again.
    auto ask = fileManagerSelection->requestPermission(request.origin, stop);
    const FileManagerPermission permission = co_await ask;
    switch (permission) {
    case FileManagerPermission::granted:
        co_return Resolution::message(permissionGrantedMessage());
    case FileManagerPermission::needsConsent:
    case FileManagerPermission::denied:
        co_return Resolution::message(permissionMissingMessage());
    case FileManagerPermission::unavailable:
        break;
    }
    // Both the unavailable answer and any value outside the enum end here.
    co_return Resolution::message(permissionUnavailableMessage());
}

QString PinRequestCoordinator::notReadMessage() { return QStringLiteral("无法读取选中的图片，请重新选择后再试。"); }
QString PinRequestCoordinator::timedOutMessage() { return QStringLiteral("文件管理器响应超时，请重新选择图片后再试。"); }
QString PinRequestCoordinator::contextChangedMessage()
{
    return QStringLiteral("选图来源已变化，请重新选择图片后再次置顶。");
}
QString PinRequestCoordinator::deniedMessage()
{
    return QStringLiteral("未获文件管理器访问权限。请在系统设置中允许 Vorlith 控制文件管理器，或使用“打开图片并置顶…”。");
}
QString PinRequestCoordinator::permissionGrantedMessage()
{
    return QStringLiteral("已获得访问权限，请重新选择图片后再次置顶。");
}
QString PinRequestCoordinator::permissionMissingMessage()
{
    return QStringLiteral(
        "尚未允许读取文件管理器选择。你可以在系统设置中允许 Vorlith 控制文件管理器，或使用“打开图片并置顶…”。");
}
QString PinRequestCoordinator::permissionUnavailableMessage()
{
    return QStringLiteral("暂时无法请求文件管理器访问权限，请稍后再试。");
}

} // namespace vorlith
