// An end of the session that the window's thread cannot answer still ends the process.
//
// The fault: SIGTERM and SIGHUP close the window from the event loop, and a desktop can keep
// that loop from ever running again. Seen with Qt 6.4 (Debian 12): the X server stopped
// (SIGSTOP) while the window shows, the window's thread then waits in libxcb for a reply that
// never comes; a descriptor limit of 9 to 12 (`ulimit -n`), where the window's thread waits in
// libxcb for good as the window's shared-memory picture is made (QBackingStore::resize, seen
// in gdb). Reported for a stopped Wayland compositor too, where later Qt versions wait in the
// shared-memory backing store for a buffer that the compositor never gives back (Qt 6.4 stops
// drawing instead, and ends). Without this the program outlived SIGTERM for as long as anyone
// watched, and only SIGKILL ended it.
// The test: e2e.blocked_end (tests/e2e/test_blocked_end.py) fails without it.
// It could go once the toolkit's own waits on the display are bounded, which no Qt up to 6.11
// does.
#pragma once

namespace vcl::ending_deadline {

// How long the event loop has to close the window after the signal, and the program to end.
// The close costs a few milliseconds on a live desktop; the longest that the loop can be busy
// on purpose is a paste from a holder that does not answer, which gives up after a second
// (clipboard.cpp). Three seconds leave room for that on a loaded machine and end the process
// well before a session manager's patience runs out (systemd waits 90 s before SIGKILL).
inline constexpr unsigned kGraceSeconds = 3;

// Makes ready what Start() needs (the handler of the alarm that ends the process). Called
// once, before the signals that call Start() are caught.
void Prepare();

// From now on the process ends within kGraceSeconds with exit code 0, unless it ends by itself
// before: nothing is saved, so an unwound end gives no more than _exit. Async-signal-safe,
// called from the signals' handler; only the first call counts.
void Start();

}  // namespace vcl::ending_deadline
