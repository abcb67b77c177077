#pragma once

#include <QString>

namespace vorlith {

// Why a system call failed, as a user reads it in a sentence of the program's: in Chinese
// whatever the locale says (the C library's own text follows the locale, often English). The
// one table of these words: a message about a failed call builds on it, so an error has one
// name wherever it is reported.
namespace systemErrorText {

// Where the failure is told of.
enum class Context {
    general,
    // Writing a file the user asked for (a save, the settings): the words name the place, the
    // folder or the name they chose where the general phrase would leave them guessing, and an
    // error without a phrase says the file could not be written.
    save,
};

// The reason for an errno value: a short phrase for the failures a file, folder or socket meets,
// else "错误代码 N" ("无法写入文件（错误代码 N）" in a save).
[[nodiscard]] QString of(int error, Context context = Context::general);

} // namespace systemErrorText
} // namespace vorlith
