#pragma once

namespace vorlith::test {

// Makes every process this program starts from now on, and every process those start, end
// with it however it ends: a crash, or ctest's timeout killing it, runs no destructor, and the
// X servers, window managers, panels and programs under test it started would run on with
// their displays. The program becomes the leader of a process group of its own, which its
// children join by birth; a small guardian process, in a group of its own, waits for the
// program's end (a pipe only the program holds reaches its end) and then ends that group:
// SIGTERM, then SIGKILL to what is left after two seconds. An unreaped child of the guardian
// keeps the group's number taken until then, so no later process group is mistaken for it. Unlike a parent-death signal this
// reaches grandchildren too, and never fires when merely the thread that forked ends.
// Once per process; the test mains call it first, and starting an XvfbServer makes sure of it.
void guardChildProcesses();

} // namespace vorlith::test
