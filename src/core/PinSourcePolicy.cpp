/*
 * Chooses where a pin request takes its images.
 */
#include "core/PinSourcePolicy.h"

namespace vorlith::PinSourcePolicy {

Source resolve(bool frontIsFileManager, std::optional<FileManagerState> fileManagerSelection)
{
    if (!frontIsFileManager)
        return Source::clipboard();
    if (!fileManagerSelection)
        return Source::failure(FileManagerState::unavailable);
    // Every state is listed without a default, so the five unclear ones reach the failure below;
    // for example, a front file manager that timed out gives failure(timedOut).
    switch (*fileManagerSelection) {
    case FileManagerState::selectedImages:
        return Source::fileManagerFiles();
    case FileManagerState::confirmedNoImages:
        return Source::clipboard();
    case FileManagerState::needsConsent:
    case FileManagerState::denied:
    case FileManagerState::timedOut:
    case FileManagerState::unavailable:
    case FileManagerState::contextChanged:
        break;
    }
    return Source::failure(*fileManagerSelection);
}

} // namespace vorlith::PinSourcePolicy
