/*
 * Runs the import_child program once and measures it. It spawns the program with the caller's
 * arguments plus a report path inside a temporary directory, reaps it with wait4 to get its
 * resource usage, then reads the report it wrote. If the spawn fails, the child exits abnormally
 * or nonzero, or the report is unreadable or malformed, the run comes back with finished false.
 */
#include "import/ChildProcess.h"

#include <QFile>
#include <QTemporaryDir>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <vector>

// posix_spawn takes the environment explicitly, and passing environ gives the child this process's
// environment.
extern char** environ;

namespace vorlith::test {

ImportChildRun runImportChild(const QStringList& arguments)
{
    ImportChildRun run;
    QTemporaryDir dir;
    const QString report = dir.filePath(QStringLiteral("report.txt"));
    // The child's path becomes argv[0], and posix_spawn runs it as given without searching PATH.
    // The report path goes after the caller's arguments.
    QList<QByteArray> encoded{QByteArrayLiteral(VORLITH_IMPORT_CHILD)};
    for (const QString& argument : arguments + QStringList{report})
        encoded << argument.toLocal8Bit();
    // argv points into the QByteArrays held by encoded, so encoded must stay alive and unchanged
    // until posix_spawn returns.
    std::vector<char*> argv;
    for (QByteArray& argument : encoded)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return run;
    int status = 0;
    // wait4 both reaps the child and fills in its rusage. There, ru_maxrss is the peak resident
    // size in kilobytes.
    struct rusage usage {};
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return run;
    // The peak is stored before the report is checked, so a run whose report is missing or bad
    // still carries it while finished stays false.
    run.peakKilobytes = usage.ru_maxrss;

    QFile file(report);
    if (!file.open(QIODevice::ReadOnly))
        return run;
    // The report is exactly two tab-separated fields, CPU seconds and then the reason. For
    // example, "0.24\tok" gives cpuSeconds 0.24 and reason "ok".
    const QStringList fields = QString::fromUtf8(file.readAll()).split(QLatin1Char('\t'));
    if (fields.size() != 2)
        return run;
    run.cpuSeconds = fields[0].toDouble();
    run.reason = fields[1];
    run.finished = true;
    return run;
}

} // namespace vorlith::test
