#pragma once

#include <QString>

#include <stdexcept>

namespace vorlith {

// A file could not be staged or put in place. The description is a short Chinese sentence
// that goes into the save failure message.
class FileWriteError : public std::runtime_error {
public:
    // `errorNumber`: the system error behind it, 0 when there is none.
    explicit FileWriteError(const QString& description, int errorNumber = 0);

    // The sentence for a system error number: its phrase in a save (`systemErrorText`).
    static FileWriteError fromErrno(int error);
    static QString describe(int error);
    // A folder that is there but takes no new file.
    static QString cannotCreateIn();

    QString description() const { return QString::fromUtf8(what()); }
    int errorNumber() const { return m_errorNumber; }

private:
    int m_errorNumber = 0;
};

} // namespace vorlith
