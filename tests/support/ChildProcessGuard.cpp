#include "support/ChildProcessGuard.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/types.h>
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

// What the guardian does once the program has ended.
[[noreturn]] void guard(pid_t group, int programAlive)
{
    // Detached from the program's output, so that whoever reads it (ctest) sees its end when the
    // program ends, not when the guardian does.
    const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (null >= 0) {
        ::dup2(null, STDIN_FILENO);
        ::dup2(null, STDOUT_FILENO);
        ::dup2(null, STDERR_FILENO);
    }
    // Nothing else of the program's is kept open (a pipe's other end, a locked file).
    constexpr int alive = 3;
    ::dup2(programAlive, alive);
    ::close_range(alive + 1, ~0U, 0);
    char byte = 0;
    while (::read(alive, &byte, 1) < 0 && errno == EINTR) {
    }
    ::kill(-group, SIGTERM);
    for (int i = 0; i < 100 && groupRuns(group); ++i)
        ::usleep(20'000);
    if (groupRuns(group))
        ::kill(-group, SIGKILL);
    ::_exit(0);
}

} // namespace

void guardChildProcesses()
{
    // A child forked from a guarded program is guarded anew: it starts a group of its own.
    static pid_t guarded = 0;
    if (guarded == ::getpid())
        return;
    guarded = ::getpid();
    // A session leader (started by setsid) already leads its group and cannot start another.
    if (::getpgrp() != ::getpid() && ::setpgid(0, 0) != 0)
        return;
    const pid_t group = ::getpgrp();
    int alive[2];
    if (::pipe2(alive, O_CLOEXEC) != 0)
        return;
    const pid_t guardian = ::fork();
    if (guardian == 0) {
        // A child left unreaped in the group keeps the group's number from going to a process
        // started after the program's end (a later test of its own group, which the signals
        // below would end); a zombie takes no signal, so the group counts as ended without it.
        ::signal(SIGCHLD, SIG_DFL);
        if (::fork() == 0)
            ::_exit(0);
        ::setpgid(0, 0); // out of the group it will end
        ::close(alive[1]);
        guard(group, alive[0]);
    }
    // The write end stays open, unseen (close-on-exec), until the program ends.
    ::close(alive[0]);
    if (guardian < 0)
        ::close(alive[1]);
}

} // namespace vorlith::test
