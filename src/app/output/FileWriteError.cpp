/*
 * A runtime_error for failed saves that keeps its errno; fromErrno builds the message from the
 * system's save-context text for that number.
 */
#include "app/output/FileWriteError.h"

#include "app/base/SystemErrorText.h"

namespace vorlith {

FileWriteError::FileWriteError(const QString& description, int errorNumber)
    : std::runtime_error(description.toStdString()), m_errorNumber(errorNumber)
{
}

FileWriteError FileWriteError::fromErrno(int error)
{
    return FileWriteError(describe(error), error);
}

QString FileWriteError::cannotCreateIn()
{
    return QStringLiteral("无法在该文件夹中创建文件。");
}

QString FileWriteError::describe(int error)
{
    // The full-width stop closes the system text as a Chinese sentence.
    return systemErrorText::of(error, systemErrorText::Context::save) + QStringLiteral("。");
}

} // namespace vorlith
