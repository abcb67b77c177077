#pragma once

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>

#include <optional>

namespace vorlith {

// The folder that holds the program's request socket and its lock: one that only this user can
// enter, so no other user can take the names in it, lock them or plant links there. In order:
// $XDG_RUNTIME_DIR when it is such a folder; else "vorlith-<uid>" in the temporary folder, made
// when missing; else, when another user holds that name or it is not private, a fresh
// "vorlith-<uid>-XXXXXX" there. Later starts do not look for it: the running instance says where
// its socket is on the display (InstanceClaim).
class InstanceFolder {
public:
    struct Choice {
        QString socketPath; // empty when no folder could be had
        QString failure;    // then: the sentence for stderr
    };

    // The socket's path for `display` in this user's private folder.
    [[nodiscard]] static Choice socketPath(const QString& display,
                                           const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment());
    // A real folder (not a link to one) owned by this user, which nobody else may enter or list.
    // `followLink`: the path itself may be a link to such a folder (the runtime folder the
    // session names may be one).
    [[nodiscard]] static bool isPrivate(const QByteArray& path, bool followLink = false);
    // Whether `socketPath`, found published on the display, can be where this user's instance
    // for `display` takes requests: named for that display, in a private folder of this user's
    // (any X client may publish anything; only this user can make names in such a folder).
    [[nodiscard]] static bool mayHoldSocket(const QByteArray& socketPath, const QString& display);

    // What stands at a socket's path, the path itself looked at (a link is not followed).
    enum class SocketFile {
        absent, // nothing
        ours,   // a socket of this user's
        other,  // anything else, or nothing that can be looked at
    };
    [[nodiscard]] static SocketFile socketFile(const QByteArray& socketPath);
};

} // namespace vorlith
