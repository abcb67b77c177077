#pragma once

namespace vorlith::test {

// Makes every process this program starts from now on, and every process those start, end
// with it however it ends: a crash, or ctest's timeout killing it, runs no destructor, and the
// X servers, window managers, panels and programs under test it started would run on with
// their displays.
//
// The program moves into a process group the guard makes, which its children join by birth;
// the group is held by an anchor process that does nothing else. A small guardian stays in the
// group the program was started in, its caller's (ctest's, a shell's job with the rest of its
// pipeline): it waits for the program's end (a pipe only the program holds reaches its end)
// and then ends the guard's group, never its caller's: SIGTERM, then SIGKILL to what is left
// after two seconds. An interrupt, quit, hang-up or termination sent to the caller's group
// (Ctrl+C in the terminal, a timeout) reaches the guardian, which passes it on to the guard's
// group, as it passes on a pause (Ctrl+Z) and a continue (a shell's `fg`). The program ignores
// SIGTTOU, as what it starts does, so a terminal set to `tostop` does not stop it for writing
// from outside the terminal's foreground group. Should the guardian find no way to read the
// signals sent to it, the program stays in its caller's group, unguarded. The anchor is the guardian's child, left unreaped until the group has ended, so the
// group's number is never given to a later process while the guardian may still signal it;
// and should the guardian itself be killed, the anchor ends the group at once. Unlike a
// parent-death signal this reaches grandchildren too, and never fires when merely the thread
// that forked ends.
//
// A session leader cannot leave its group, and the group its caller made is not the guard's to
// end: such a program is left unguarded.
// Once per process; the test mains call it first, and starting an XvfbServer makes sure of it.
void guardChildProcesses();

} // namespace vorlith::test
