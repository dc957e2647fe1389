// File descriptors and address space that the toolkit's start cannot do without, looked at
// before it starts, and named when they ran out.
//
// The fault: under a low limit the toolkit's start fails in ways that name another cause, or
// never ends. Seen on Qt 6.4 (Debian 12) with openbox and the accessibility bus: `ulimit -n` 7
// and 8 reported no display although the display answered (the platform plugins' files could not
// be opened), 9 aborted in GLib (no pipe for its main loop), 10 and 11 mapped a window that stayed
// black for good (its thread waiting in libxcb); `ulimit -v` 80000 to 100000 KiB reported no
// display (the X11 platform's library could not be mapped), 110000 to 120000 crashed in
// fontconfig, and in a GNOME session (Qt's GTK theme, GIO's threads) up to 250000 KiB aborted in
// GLib or on std::bad_alloc, by the address space that each thread's own heap reserves.
// The test: e2e.start_limits (tests/e2e/test_start_limits.py) fails without it.
// It could go if the toolkit said what it ran out of and waited on no descriptor for good; no
// Qt up to 6.11 does.
#pragma once

#include <optional>
#include <string>

namespace vcl::start_resources {

// Makes the process fit its limits before the toolkit starts, or says why it cannot, in words
// for the line that ends the start ("too few file descriptors: ..."). What a start needs beyond
// what is in use when it begins, 32 descriptors and 160 MiB of address space, was measured (the
// figures beside their definitions). Raises the soft limit on descriptors towards the hard one
// where it leaves fewer free; under a limit on the address space, keeps the heap to one arena
// (each thread's own would reserve 64 MiB of it) and checks that the space can be had.
std::optional<std::string> Prepare();

// After a start that failed: the resource that ran out, in the same words, or nothing when
// descriptors and address space are left.
std::optional<std::string> RanOut();

}  // namespace vcl::start_resources
