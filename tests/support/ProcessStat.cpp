/*
 * Reads Linux /proc text files to describe processes for tests. readStat parses one stat file, and
 * the static queries of ProcessStat build on it to check whether a process lives, the state of its
 * threads, its children and its environment. A file that cannot be opened or parsed yields the
 * defaults, so a process that vanishes during a scan reads as state '?' with parent 0.
 */
#include "support/ProcessStat.h"

#include <QDir>
#include <QFile>

#include <algorithm>

namespace vorlith::test {

namespace {

// One stat file of /proc: a process's or one of its threads'.
ProcessStat readStat(const QString& path)
{
    ProcessStat stat;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return stat;
    const QByteArray line = file.readAll();
    // The name in brackets may hold anything, spaces and brackets included: the fields that
    // follow begin after its last ')'.
    const qsizetype open = line.indexOf('(');
    const qsizetype close = line.lastIndexOf(')');
    if (open < 0 || close < open)
        return stat;
    // Skips the ") " after the name. For "1234 (a b) S 1 1234 …", fields[0] is "S", fields[1] is
    // the parent and fields[2] is the group. fields[11] and fields[12] are the utime and stime
    // columns.
    const QList<QByteArray> fields = line.mid(close + 2).split(' ');
    // With fewer than 13 fields there is no CPU time to read, so the whole record falls back to
    // the defaults.
    if (fields.size() < 13 || fields[0].isEmpty())
        return stat;
    stat.name = QString::fromUtf8(line.mid(open + 1, close - open - 1));
    stat.state = fields[0].at(0);
    stat.parent = fields[1].toLongLong();
    stat.group = fields[2].toLongLong();
    stat.cpuTicks = fields[11].toLongLong() + fields[12].toLongLong(); // utime + stime
    return stat;
}

} // namespace

ProcessStat ProcessStat::of(qint64 pid)
{
    return readStat(QStringLiteral("/proc/%1/stat").arg(pid));
}

bool ProcessStat::anyThreadRunnable(qint64 pid)
{
    const QString tasks = QStringLiteral("/proc/%1/task").arg(pid);
    // Each task directory is one thread. A thread that ends during the scan reads '?' and does not
    // count.
    const QStringList threads = QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    return std::any_of(threads.begin(), threads.end(),
                       [&](const QString& thread) { return readStat(tasks + QLatin1Char('/') + thread + QStringLiteral("/stat")).state == 'R'; });
}

bool ProcessStat::running(qint64 pid)
{
    const char state = of(pid).state;
    // Zombies and dead processes count as ended, and so does a missing stat file.
    return state != '?' && state != 'Z' && state != 'X';
}

std::vector<qint64> ProcessStat::childrenOf(qint64 pid)
{
    std::vector<qint64> children;
    // Every numeric entry of /proc is a process. Each one's stat file is read, so the cost grows
    // with the number of processes.
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        bool number = false;
        const qint64 candidate = entry.toLongLong(&number);
        if (number && of(candidate).parent == pid)
            children.push_back(candidate);
    }
    return children;
}

std::vector<qint64> ProcessStat::carrying(const QByteArray& entry)
{
    std::vector<qint64> found;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& name : entries) {
        bool number = false;
        const qint64 candidate = name.toLongLong(&number);
        if (!number)
            continue;
        QFile file(QStringLiteral("/proc/%1/environ").arg(candidate));
        if (!file.open(QIODevice::ReadOnly))
            continue; // gone, or another user's
        // Entries are separated by NUL bytes and must match whole; "DISPLAY=:1" does not match
        // "DISPLAY=:12". A zombie that still holds the entry is left out through running().
        if (file.readAll().split('\0').contains(entry) && running(candidate))
            found.push_back(candidate);
    }
    return found;
}

} // namespace vorlith::test
