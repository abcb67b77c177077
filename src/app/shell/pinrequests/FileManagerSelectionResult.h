#pragma once

#include "platform/FileManagerLocation.h"

#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

namespace vorlith {

// The file manager's selection as read: every selected item (images or not) in its order,
// and where it was selected.
struct FileManagerSnapshot {
    QList<QUrl> urls;
    FileManagerLocation location = FileManagerLocation::desktop();
    friend bool operator==(const FileManagerSnapshot&, const FileManagerSnapshot&) = default;
};

// Whether we may read the file manager.
enum class FileManagerPermission { granted, needsConsent, denied, unavailable };

// The outcome of reading the file manager's selection.
class FileManagerSelectionResult {
public:
    enum class Kind { selected, noImages, unavailable, needsConsent, denied, timedOut, contextChanged };

    static FileManagerSelectionResult selected(FileManagerSnapshot snapshot)
    {
        FileManagerSelectionResult result(Kind::selected);
        result.m_location = snapshot.location;
        result.m_snapshot = std::move(snapshot);
        return result;
    }
    static FileManagerSelectionResult noImages(FileManagerLocation location)
    {
        FileManagerSelectionResult result(Kind::noImages);
        result.m_location = location;
        return result;
    }
    static FileManagerSelectionResult unavailable(QString message)
    {
        FileManagerSelectionResult result(Kind::unavailable);
        result.m_message = std::move(message);
        return result;
    }
    static FileManagerSelectionResult needsConsent() { return FileManagerSelectionResult(Kind::needsConsent); }
    static FileManagerSelectionResult denied() { return FileManagerSelectionResult(Kind::denied); }
    static FileManagerSelectionResult timedOut() { return FileManagerSelectionResult(Kind::timedOut); }
    static FileManagerSelectionResult contextChanged() { return FileManagerSelectionResult(Kind::contextChanged); }

    Kind kind() const { return m_kind; }
    // `selected` only.
    const std::optional<FileManagerSnapshot>& snapshot() const { return m_snapshot; }
    // `selected` and `noImages`.
    const std::optional<FileManagerLocation>& location() const { return m_location; }
    // `unavailable` only: the sentence to show.
    const QString& message() const { return m_message; }

    friend bool operator==(const FileManagerSelectionResult&, const FileManagerSelectionResult&) = default;

private:
    explicit FileManagerSelectionResult(Kind kind) : m_kind(kind) {}

    Kind m_kind;
    std::optional<FileManagerSnapshot> m_snapshot;
    std::optional<FileManagerLocation> m_location;
    QString m_message;
};

} // namespace vorlith
