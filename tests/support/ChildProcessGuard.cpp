#include "support/ChildProcessGuard.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

namespace vorlith::test {

namespace {

// What the guardian does once the program has ended; only calls that are safe after a fork.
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
    for (int i = 0; i < 100 && ::kill(-group, 0) == 0; ++i)
        ::usleep(20'000);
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
