#!/bin/sh
# A test that crashes on every other run: its first attempt crashes, its retry passes. Registered
# only with -DVORLITH_CRASH_ONCE_TESTS=ON, to show that scripts/test fails a run whose retry hid a
# crash (docs/tests.md): a signal, an abort, a sanitizer's report, and a test whose program under
# test crashed (as tests/support/TestProcess says it).
# Usage: crash-once.sh segv|abort|sanitizer|child MARKER-FILE
if [ -e "$2" ]; then
  rm -f "$2"
  echo "the retry passes"
  exit 0
fi
: >"$2"
case "$1" in
  segv) kill -SEGV $$ ;;
  abort) kill -ABRT $$ ;;
  sanitizer)
    echo "==$$==ERROR: AddressSanitizer: heap-use-after-free on address 0x602000000010" >&2
    exit 1 ;;
  child)
    echo "tests/support/TestProcess.cpp:101: Failure"
    echo "Failed"
    echo "a process the test started crashed: vorlith (pid 4242) died of signal 6 (Aborted), which the test did not send"
    exit 1 ;;
esac
exit 1
