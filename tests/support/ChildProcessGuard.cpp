#include "support/ChildProcessGuard.h"

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/signalfd.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vorlith::test {

namespace {

// Whether a process of the group has not ended yet (its unreaped children do not count).
bool groupRuns(pid_t group)
{
    DIR* processes = ::opendir("/proc");
    if (!processes)
        return ::kill(-group, 0) == 0;
    bool runs = false;
    while (const dirent* entry = ::readdir(processes)) {
        char path[sizeof "/proc//stat" + sizeof entry->d_name];
        std::snprintf(path, sizeof path, "/proc/%s/stat", entry->d_name);
        const int file = entry->d_name[0] >= '1' && entry->d_name[0] <= '9' ? ::open(path, O_RDONLY | O_CLOEXEC) : -1;
        if (file < 0)
            continue;
        char line[512];
        const ssize_t length = ::read(file, line, sizeof line - 1);
        ::close(file);
        if (length <= 0)
            continue;
        line[length] = '\0';
        // The fields after the name, which may hold anything up to its last ')'.
        const char* fields = std::strrchr(line, ')');
        char state = 0;
        long parent = 0, processGroup = 0;
        if (fields && std::sscanf(fields + 1, " %c %ld %ld", &state, &parent, &processGroup) == 3
            && processGroup == group && state != 'Z' && state != 'X') {
            runs = true;
            break;
        }
    }
    ::closedir(processes);
    return runs;
}

// Lets go of the program's files but `kept`, whose descriptors it answers in the same order
// (3, 4, ...): whoever reads the program's output (ctest) sees its end when the program ends, and
// nothing else of the program's stays open (a pipe's other end, a locked file).
template <std::size_t N>
std::array<int, N> letGoOfTheProgramsFiles(std::array<int, N> kept)
{
    const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (null >= 0) {
        ::dup2(null, STDIN_FILENO);
        ::dup2(null, STDOUT_FILENO);
        ::dup2(null, STDERR_FILENO);
    }
    // Out of the way first, so that no kept descriptor stands where another is moved.
    constexpr int keptAt = 3;
    for (int& file : kept)
        file = ::fcntl(file, F_DUPFD_CLOEXEC, 64);
    for (std::size_t i = 0; i < N; ++i)
        kept[i] = ::dup3(kept[i], keptAt + int(i), O_CLOEXEC);
    ::close_range(keptAt + int(N), ~0U, 0);
    return kept;
}

// What the guardian passes on from its caller's group to the guard's: the ends, and a
// terminal's pause (Ctrl+Z) and a shell's `fg` or `bg`, which continue the caller's group.
constexpr int passedOn[] = {SIGINT, SIGQUIT, SIGHUP, SIGTERM, SIGTSTP, SIGCONT};

sigset_t passedOnSet()
{
    sigset_t set;
    sigemptyset(&set);
    for (int signal : passedOn)
        sigaddset(&set, signal);
    return set;
}

// The anchor: the guard's group is made with it, and the program joins it. It waits, and ends
// the group at once should the guardian be killed before it could (its parent's death signal);
// the guardian's SIGTERM ends it with the rest.
[[noreturn]] void holdTheGroup(pid_t guardian)
{
    if (::setpgid(0, 0) != 0)
        ::_exit(0);
    sigset_t orphaned;
    sigemptyset(&orphaned);
    sigaddset(&orphaned, SIGUSR1);
    ::sigprocmask(SIG_SETMASK, &orphaned, nullptr);
    ::prctl(PR_SET_PDEATHSIG, SIGUSR1);
    for (int signal : passedOn)
        ::signal(signal, SIG_DFL);
    letGoOfTheProgramsFiles(std::array<int, 0>{});
    int signal = 0;
    if (::getppid() == guardian)
        ::sigwait(&orphaned, &signal);
    ::kill(-::getpid(), SIGKILL);
    ::_exit(0);
}

// Passes one signal sent to the caller's group on to the guard's. A stopped process acts on an
// end only once it goes on, so each end is followed by a continue: Ctrl+Z then Ctrl+C, or a
// process paused half-way through its start (a vfork child stopped before its exec, with its
// parent waiting on it), still ends.
void passOn(pid_t group, int signal)
{
    ::kill(-group, signal);
    if (signal != SIGTSTP && signal != SIGCONT)
        ::kill(-group, SIGCONT);
}

// The guardian: passes the signals sent to its caller's group on to the guard's group until the
// program has ended, then ends the group and lets its number go by reaping the anchor. The
// program's end is read from its pidfd, which nothing else can hold open; where the kernel has
// none (before Linux 5.3), from a pipe only the program holds, whose end a child the program forked
// keeps open until its exec. The signals wait blocked and are read, not handled: a sanitizer's
// runtime holds a handler back while the process waits in a call it does not know.
[[noreturn]] void guard(pid_t group, int programAlive, int signalReader, int programEnd)
{
    const auto [alive, pending, ended] = letGoOfTheProgramsFiles(std::array{programAlive, signalReader, programEnd});
    for (;;) {
        pollfd waits[] = {{alive, POLLIN, 0}, {pending, POLLIN, 0}, {ended, POLLIN, 0}};
        if (::poll(waits, 3, -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        signalfd_siginfo received{};
        while (::read(pending, &received, sizeof received) == sizeof received)
            passOn(group, int(received.ssi_signo));
        if (waits[0].revents != 0 || waits[2].revents != 0)
            break; // the program has ended, or its end of the pipe has closed
    }
    ::kill(-group, SIGTERM);
    ::kill(-group, SIGCONT); // a paused group would hold the termination back
    for (int i = 0; i < 100 && groupRuns(group); ++i)
        ::usleep(20'000);
    if (groupRuns(group))
        ::kill(-group, SIGKILL);
    ::waitpid(group, nullptr, 0);
    ::_exit(0);
}

} // namespace

void guardChildProcesses()
{
    // A child forked from a guarded program is guarded anew.
    static pid_t guarded = 0;
    if (guarded == ::getpid())
        return;
    guarded = ::getpid();
    if (::getsid(0) == ::getpid())
        return;
    int alive[2];
    int told[2];
    if (::pipe2(alive, O_CLOEXEC) != 0)
        return;
    if (::pipe2(told, O_CLOEXEC) != 0) {
        ::close(alive[0]);
        ::close(alive[1]);
        return;
    }
    // Readable once the program has ended (-1 without pidfds: the pipe alone tells then).
    // (glibc 2.36's <sys/pidfd.h> declares pidfd_open without C linkage: the system call itself.)
    const int programEnd = int(::syscall(SYS_pidfd_open, ::getpid(), 0));
    const pid_t guardian = ::fork();
    if (guardian == 0) {
        ::close(alive[1]);
        ::close(told[0]);
        // The anchor stays a zombie until the guardian reaps it.
        ::signal(SIGCHLD, SIG_DFL);
        const pid_t self = ::getpid();
        const pid_t group = ::fork();
        if (group == 0)
            holdTheGroup(self);
        if (group < 0)
            ::_exit(0);
        ::setpgid(group, group); // as the anchor does itself: whichever comes first
        const sigset_t passed = passedOnSet();
        ::sigprocmask(SIG_BLOCK, &passed, nullptr);
        const int signalReader = ::signalfd(-1, &passed, SFD_CLOEXEC | SFD_NONBLOCK);
        if (signalReader < 0) {
            // Nothing could pass the signals on: the program stays in its caller's group, where
            // they reach it, and this guardian and its anchor end without a word to it.
            ::sigprocmask(SIG_UNBLOCK, &passed, nullptr);
            ::kill(group, SIGKILL);
            ::waitpid(group, nullptr, 0);
            ::_exit(0);
        }
        // Only once the signals are kept for passing on may the program leave its caller's group.
        (void)!::write(told[1], &group, sizeof group);
        ::close(told[1]);
        guard(group, alive[0], signalReader, programEnd);
    }
    if (programEnd >= 0)
        ::close(programEnd);
    ::close(alive[0]);
    ::close(told[1]);
    pid_t group = 0;
    ssize_t got = -1;
    if (guardian > 0)
        while ((got = ::read(told[0], &group, sizeof group)) < 0 && errno == EINTR) {
        }
    ::close(told[0]);
    // The write end stays open, unseen (close-on-exec), until the program ends; without a group
    // to join, closing it ends the guardian and its anchor.
    if (got != sizeof group || ::setpgid(0, group) != 0) {
        ::close(alive[1]);
        return;
    }
    // Out of the terminal's foreground group now, the program and what it starts would be
    // stopped at their first write to a terminal set to `tostop`, where nothing brings them
    // back: they write as a program in the foreground does (the setting is inherited).
    ::signal(SIGTTOU, SIG_IGN);
}

} // namespace vorlith::test
