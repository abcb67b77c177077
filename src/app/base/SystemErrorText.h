#pragma once

#include <QString>

namespace vorlith {

// Why a system call failed, as a user reads it in a sentence of the program's: in Chinese
// whatever the locale says (the C library's own text follows the locale, often English). The
// one table of these words: a message about a failed call builds on it, so an error has one
// name wherever it is reported.
namespace systemErrorText {

// The reason for an errno value: a short phrase for the failures a file, folder or socket meets,
// else "错误代码 N".
[[nodiscard]] QString of(int error);

} // namespace systemErrorText
} // namespace vorlith
