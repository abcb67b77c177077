#pragma once

#include <QString>

#include <vector>

namespace vorlith::test {

// What the kernel reports of a process in /proc/<pid>/stat.
struct ProcessStat {
    QString name;         // the program's name as the kernel keeps it (15 bytes at most)
    char state = '?';     // 'R', 'S', 'T' (stopped), 'Z' (ended, not yet reaped)...; '?' when gone
    qint64 parent = 0;
    qint64 group = 0;     // the process group
    qint64 cpuTicks = -1; // user and system time, in clock ticks

    // The process's figures now; the defaults when there is no such process.
    static ProcessStat of(qint64 pid);
    // Whether the process still runs: it exists and has not ended.
    static bool running(qint64 pid);
    // Whether a thread of the process is running or waiting for a processor now: on a loaded
    // machine a process that used no time lately may only have been waiting for its turn.
    static bool anyThreadRunnable(qint64 pid);
    // The processes whose parent is `pid` now.
    static std::vector<qint64> childrenOf(qint64 pid);
    // The running processes whose environment holds `entry` ("DISPLAY=:12") exactly: what a
    // starter handed that environment to, and its descendants, however they left its group.
    static std::vector<qint64> carrying(const QByteArray& entry);
};

} // namespace vorlith::test
