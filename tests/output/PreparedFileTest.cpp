#include "app/base/SystemErrorText.h"
#include "app/output/FileAccessLease.h"
#include "app/output/FileWriteError.h"
#include "app/output/PreparedFile.h"
#include "app/output/StagingFileSweep.h"
#include "core/CancellationError.h"
#include "support/FakeFolderAccess.h"
#include "support/MemoryLogSink.h"
#include "support/TestProcess.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <ctime>
#include <dlfcn.h>
#include <memory>

using namespace vorlith;
using test::FakeFolderAccess;

namespace {
// The error every flock() of this process gives while a ScopedLockFailure lives; 0: none.
std::atomic<int> failingFlock{0};
} // namespace

// This program's own flock(), so that a test can have locks refused as a network folder without
// a lock service refuses them; otherwise the C library's.
extern "C" int flock(int fd, int operation) noexcept
{
    if (const int error = failingFlock.load()) {
        errno = error;
        return -1;
    }
    using Flock = int (*)(int, int);
    static const auto next = reinterpret_cast<Flock>(::dlsym(RTLD_NEXT, "flock"));
    return next(fd, operation);
}

namespace {

mode_t modeOf(const QString& path)
{
    struct stat info {};
    ::stat(QFile::encodeName(path).constData(), &info);
    return info.st_mode & 07777;
}

mode_t currentUmask()
{
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Names in the folder, hidden ones included.
QStringList entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot | QDir::Dirs, QDir::Name);
}

void writeFile(const QString& path, const QByteArray& bytes, mode_t mode)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0);
}

// Every flock() of the process fails with `error` while this lives.
class ScopedLockFailure {
public:
    explicit ScopedLockFailure(int error) { failingFlock = error; }
    ~ScopedLockFailure() { failingFlock = 0; }
    ScopedLockFailure(const ScopedLockFailure&) = delete;
    ScopedLockFailure& operator=(const ScopedLockFailure&) = delete;
};

class PreparedFileTest : public ::testing::Test {
protected:
    std::shared_ptr<FileAccessLease> lease(const QString& path)
    {
        return std::make_shared<FileAccessLease>(access, path);
    }

    QTemporaryDir folder;
    std::shared_ptr<FakeFolderAccess> access = std::make_shared<FakeFolderAccess>();
};

TEST_F(PreparedFileTest, NewFileGetsTheUmaskModeAndNoStagingFileRemains)
{
    const QString destination = folder.filePath(QStringLiteral("截图 新.png"));
    {
        PreparedFile file(QByteArray("png bytes"), destination, lease(destination));
        EXPECT_TRUE(QFileInfo(file.temporary()).absolutePath() == QFileInfo(destination).absolutePath())
            << "staged in the destination's folder";
        EXPECT_FALSE(QFile::exists(destination)) << "staging never touches the destination";
        file.place();
    }
    EXPECT_EQ(contents(destination), QByteArray("png bytes"));
    EXPECT_EQ(modeOf(destination), 0666 & ~currentUmask());
    EXPECT_EQ(entries(folder.path()), QStringList{QStringLiteral("截图 新.png")});
    EXPECT_TRUE(access->open().isEmpty()) << access->log().join(',').toStdString();
}

TEST_F(PreparedFileTest, ReplacedFileKeepsItsPermissions)
{
    for (const mode_t mode : {mode_t(0600), mode_t(0640), mode_t(0755)}) {
        const QString destination = folder.filePath(QStringLiteral("keep-%1.png").arg(mode, 0, 8));
        writeFile(destination, "old contents, longer than the new", mode);
        {
            PreparedFile file(QByteArray("new"), destination, lease(destination));
            EXPECT_EQ(contents(destination), QByteArray("old contents, longer than the new"));
            file.place();
        }
        EXPECT_EQ(contents(destination), QByteArray("new"));
        EXPECT_EQ(modeOf(destination), mode);
    }
    for (const QString& name : entries(folder.path()))
        EXPECT_FALSE(name.startsWith(QLatin1String(PreparedFile::stagingPrefix))) << name.toStdString();
}

TEST_F(PreparedFileTest, CancelledOrUnplacedStagingLeavesTheDestinationAsItWas)
{
    const QString destination = folder.filePath(QStringLiteral("shot.png"));
    writeFile(destination, "original", 0644);

    std::stop_source cancelled;
    cancelled.request_stop();
    EXPECT_THROW(PreparedFile(QByteArray("new"), destination, lease(destination), cancelled.get_token()),
                 CancellationError);
    {
        PreparedFile dropped(QByteArray("new"), destination, lease(destination));
        EXPECT_TRUE(QFile::exists(dropped.temporary()));
    }
    EXPECT_EQ(contents(destination), QByteArray("original"));
    EXPECT_EQ(entries(folder.path()), QStringList{QStringLiteral("shot.png")});
    EXPECT_TRUE(access->open().isEmpty());
}

TEST_F(PreparedFileTest, SystemErrorsBecomeShortChineseSentences)
{
    const QString missing = folder.filePath(QStringLiteral("no such folder/shot.png"));
    try {
        PreparedFile file(QByteArray("x"), missing, lease(missing));
        FAIL() << "staged into a missing folder";
    } catch (const FileWriteError& error) {
        EXPECT_EQ(error.description(), QStringLiteral("目标文件夹不存在。"));
    }
    // /proc is there but takes no new name: root is told so (others lack the permission).
    const QString inProc = QStringLiteral("/proc/x.jpg");
    try {
        PreparedFile file(QByteArray("x"), inProc, lease(inProc));
        FAIL() << "staged into /proc";
    } catch (const FileWriteError& error) {
        EXPECT_EQ(error.description(), ::geteuid() == 0 ? QStringLiteral("无法在该文件夹中创建文件。")
                                                        : QStringLiteral("没有写入该位置的权限。"));
    }

    const QString directory = folder.filePath(QStringLiteral("taken.png"));
    ASSERT_TRUE(QDir().mkpath(directory));
    PreparedFile file(QByteArray("x"), directory, lease(directory));
    try {
        file.place();
        FAIL() << "replaced a folder";
    } catch (const FileWriteError& error) {
        EXPECT_EQ(error.description(), QStringLiteral("已有同名的文件夹。"));
    }
    EXPECT_TRUE(QFileInfo(directory).isDir());
}

// One table of an error's words: a save's sentence is the general phrase where that says it
// as well, its own sharper words where the place or the name matter, and the number where no
// phrase fits or the phrase would mislead (EEXIST: the spare names beside the file, all taken).
TEST(FileWriteError, ASaveUsesTheOneTableWithSharperWordsWhereTheyMatter)
{
    struct Case {
        int error;
        QString general;
        QString save;
    };
    const Case cases[] = {
        {EACCES, QStringLiteral("没有权限"), QStringLiteral("没有写入该位置的权限。")},
        {ENOTDIR, QStringLiteral("路径中的一项不是文件夹"), QStringLiteral("目标文件夹不存在。")},
        {EISDIR, QStringLiteral("这是一个文件夹"), QStringLiteral("已有同名的文件夹。")},
        {ENAMETOOLONG, QStringLiteral("路径过长"), QStringLiteral("文件名或路径过长。")},
        {ENOSPC, QStringLiteral("磁盘空间不足"), QStringLiteral("磁盘空间不足。")},
        {EMFILE, QStringLiteral("打开的文件过多"), QStringLiteral("打开的文件过多。")},
        {EEXIST, QStringLiteral("已存在同名的文件"), QStringLiteral("无法写入文件（错误代码 %1）。").arg(EEXIST)},
        {4095, QStringLiteral("错误代码 4095"), QStringLiteral("无法写入文件（错误代码 4095）。")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        EXPECT_EQ(systemErrorText::of(c.error), c.general);
        EXPECT_EQ(FileWriteError::describe(c.error), c.save);
        EXPECT_EQ(FileWriteError::fromErrno(c.error).errorNumber(), c.error);
    }
}

TEST_F(PreparedFileTest, AFileLargerThanOneWriteChunkArrivesByteForByte)
{
    // 9 MiB that never repeat, so a chunk written twice or skipped shows.
    QByteArray data(9 * 1024 * 1024, Qt::Uninitialized);
    quint32 state = 12345;
    for (char& byte : data) {
        state = state * 1664525u + 1013904223u;
        byte = char(state >> 24);
    }
    const QString destination = folder.filePath(QStringLiteral("big.png"));
    {
        PreparedFile file(data, destination, lease(destination));
        file.place();
    }
    EXPECT_TRUE(contents(destination) == data);
    EXPECT_EQ(entries(folder.path()), QStringList{QStringLiteral("big.png")});
}

TEST_F(PreparedFileTest, AWriteThatFailsAfterStagingBeganLeavesNoStagingFile)
{
    // A file-size limit makes the write fail with EFBIG once the staging file exists.
    struct rlimit previous {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &previous), 0);
    const auto previousSignal = ::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limited = previous;
    limited.rlim_cur = 1024 * 1024;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    const QString destination = folder.filePath(QStringLiteral("too-big.png"));
    bool failed = false;
    try {
        PreparedFile file(QByteArray(2 * 1024 * 1024, 'x'), destination, lease(destination));
    } catch (const FileWriteError&) {
        failed = true;
    }
    ::setrlimit(RLIMIT_FSIZE, &previous);
    ::signal(SIGXFSZ, previousSignal);
    EXPECT_TRUE(failed);
    EXPECT_EQ(entries(folder.path()), QStringList{});
}

void ageFile(const QString& path, int ageSeconds)
{
    const timespec times[2] = {{::time(nullptr) - ageSeconds, 0}, {::time(nullptr) - ageSeconds, 0}};
    EXPECT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
}

// A staging file as a save leaves it: named like ours, its content, its time set back.
QString staleStagingFile(const QString& folder, const QString& suffix, int ageSeconds)
{
    const QString path = QDir(folder).filePath(QString::fromLatin1(PreparedFile::stagingPrefix) + suffix);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(4096, 'x'));
    file.close();
    ageFile(path, ageSeconds);
    return path;
}

// A process that holds the file's lock as a live save does, until it is killed.
std::unique_ptr<TestProcess> holdLock(const QString& path)
{
    auto holder = std::make_unique<TestProcess>();
    // The shell opens the file, locks it and becomes `sleep`, which holds the lock: killing the
    // process QProcess started lets it go.
    holder->start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("exec 9<>\"$0\" && flock -n 9 && exec sleep 60"), path});
    EXPECT_TRUE(holder->waitForStarted());
    for (int i = 0; i < 100 && QFile::exists(QStringLiteral("/proc/%1/cmdline").arg(holder->processId())); ++i) {
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(holder->processId()));
        if (cmdline.open(QIODevice::ReadOnly) && cmdline.readAll().startsWith("sleep"))
            break;
        ::usleep(20'000);
    }
    return holder;
}

// A save killed in the middle (kill -9 while a large image is written) leaves its staging file;
// the next save into that folder removes it. A file another live process writes, one this
// process stages, one made a moment ago and another user's stay.
TEST_F(PreparedFileTest, StagingFilesOfDeadSavesGoWithTheNextSaveAndLiveOnesStay)
{
    const QString dir = folder.path();
    const QString killed = staleStagingFile(dir, QStringLiteral("killed"), 3600);
    auto dying = holdLock(killed);
    const QString writing = staleStagingFile(dir, QStringLiteral("writing"), 3600);
    auto alive = holdLock(writing);
    dying->kill();
    ASSERT_TRUE(dying->waitForFinished(3000));
    const QString fresh = staleStagingFile(dir, QStringLiteral("fresh"), 0);
    const QString notOurs = QDir(dir).filePath(QStringLiteral("export-notes.txt"));
    writeFile(notOurs, "notes", 0644);
    // A save of this process, staged an hour ago as far as the file's time says: only its own
    // lock keeps it.
    PreparedFile staying(QByteArray("still staged"), QDir(dir).filePath(QStringLiteral("other.png")), nullptr);
    ageFile(staying.temporary(), 3600);

    PreparedFile next(QByteArray("new image"), QDir(dir).filePath(QStringLiteral("shot.png")), nullptr);
    next.place();

    EXPECT_FALSE(QFile::exists(killed)) << "the dead save's staging file stayed";
    EXPECT_TRUE(QFile::exists(writing)) << "a live save's file was taken";
    EXPECT_TRUE(QFile::exists(staying.temporary()));
    EXPECT_TRUE(QFile::exists(fresh)) << "a file made a moment ago may be a save that has not locked it yet";
    EXPECT_TRUE(QFile::exists(notOurs));
    EXPECT_EQ(contents(QDir(dir).filePath(QStringLiteral("shot.png"))), QByteArray("new image"));

    // Once its process is gone, the other save's file is a dead one too.
    alive->kill();
    ASSERT_TRUE(alive->waitForFinished(3000));
    EXPECT_EQ(StagingFileSweep::sweep(QFile::encodeName(dir)), 1);
    EXPECT_FALSE(QFile::exists(writing));
    EXPECT_TRUE(QFile::exists(staying.temporary())) << "the lock of a save of this process was not held";
}

// Another user's staging file in a shared folder is never this user's to remove, even when
// nobody holds it.
TEST_F(PreparedFileTest, AnotherUsersStagingFileStays)
{
    if (::getuid() != 0)
        GTEST_SKIP() << "giving a file to another user needs root";
    const QString others = staleStagingFile(folder.path(), QStringLiteral("others"), 3600);
    ASSERT_EQ(::chown(QFile::encodeName(others).constData(), 65534, 65534), 0);
    EXPECT_EQ(StagingFileSweep::sweep(QFile::encodeName(folder.path())), 0);
    EXPECT_TRUE(QFile::exists(others));
}

// Where no lock can be had (a network folder without a lock service), the save goes on, the
// log says its staging file is unguarded, and a sweep, which cannot lock it either, leaves it.
TEST_F(PreparedFileTest, AStagingLockThatCannotBeTakenIsReported)
{
    test::ScopedLogCapture log;
    const QString destination = QDir(folder.path()).filePath(QStringLiteral("shot.png"));
    {
        const ScopedLockFailure noLocks(ENOLCK);
        PreparedFile file(QByteArray("png bytes"), destination, lease(destination));
        ageFile(file.temporary(), 3600);
        EXPECT_EQ(StagingFileSweep::sweep(QFile::encodeName(folder.path())), 0);
        file.place();
    }
    EXPECT_EQ(contents(destination), QByteArray("png bytes"));
    EXPECT_TRUE(log.events().contains(QStringLiteral("output.staging.unlocked error=ENOLCK"))) << log.events().join(u' ').toStdString();
}

} // namespace
