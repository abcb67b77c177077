#pragma once

#include "app/shell/pinrequests/FileManagerSelectionResult.h"
#include "app/shell/pinrequests/PinOriginContext.h"

#include <optional>

namespace vorlith {

// A pin request with its origin and, when a file manager was in front, what reading its
// selection gave.
struct PreparedPinRequest {
    PinOriginContext origin;
    std::optional<FileManagerSelectionResult> fileManagerSelection;
};

} // namespace vorlith
