#pragma once

#include <QString>
#include <QStringList>

namespace vorlith::test {

// One run of the import_child program: the CPU time its batch took, what it answered, and the
// process's peak resident memory as the kernel counted it (getrusage of the reaped child).
struct ImportChildRun {
    bool finished = false; // exited normally and wrote its report
    double cpuSeconds = 0; // every thread's, so a busy machine's waits do not count
    QString reason;        // the first failure's sentence, or "ok"
    qint64 peakKilobytes = 0;
};

// `arguments` as import_child takes them, without the report path (added last). Waits for
// the child to end.
ImportChildRun runImportChild(const QStringList& arguments);

// The CPU a run that refused its input at once may take, against `baseline`, an import of a
// plain image of the same size, slowed alike by a sanitizer: twice that and a fifth of a second,
// as a child's start on a loaded machine varies by more than a tenth (0.34 s against 0.24 s
// under the sanitizer). Inflating the gigabytes a bomb claims takes seconds.
inline double cpuSecondsAtOnce(const ImportChildRun& baseline)
{
    return 2 * baseline.cpuSeconds + 0.2;
}

} // namespace vorlith::test
