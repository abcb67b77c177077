#pragma once

#include "core/TaskHandle.h"

#include <QByteArray>
#include <QString>

#include <chrono>

namespace vorlith {

// Staging files (PreparedFile) that a save left behind when its process died in the middle (a
// kill -9 while a large image was being written): hidden ".vorlith-export-*" files, tens of
// megabytes each. A save holds an flock on its staging file from the moment it exists until it
// is placed or removed, and the kernel lets that lock go when the process ends; so a staging
// file nobody holds is a dead save's. Files of other users are never touched.
class StagingFileSweep {
public:
    // How long a staging file must have gone unchanged: the lock is taken just after the file
    // is made, and a sweep in that instant must not take a live save's file.
    static constexpr std::chrono::seconds settled{60};

    // Removes this user's staging files in `folder` that no process holds and that have not
    // changed for `settled`. The number removed. Blocking: run it on a worker.
    static int sweep(const QByteArray& folder);
    // The same on the file-writing queue, for a folder at start.
    [[nodiscard]] static TaskHandle sweepLater(const QString& folder);
};

} // namespace vorlith
