#include "start_ahead.h"

#include <dlfcn.h>
#include <fontconfig/fontconfig.h>
#include <gnu/libc-version.h>

#include <cstdio>
#include <system_error>

#include "display_platform.h"

namespace vcl {

namespace {

// Whether a thread may read the environment while the window's thread changes it, as the
// toolkit's start does (the X11 platform takes DESKTOP_STARTUP_ID out of it; the application
// object sets and restores NO_AT_BRIDGE). Before glibc 2.41 a getenv beside an unsetenv can miss
// a variable that stays set, and one beside a setenv can read an array that is being freed;
// from 2.41 on, getenv is safe beside both.
bool ReadsEnvironmentSafely() {
  unsigned major = 0, minor = 0;
  if (std::sscanf(gnu_get_libc_version(), "%u.%u", &major, &minor) != 2) return false;
  return major > 2 || (major == 2 && minor >= 41);
}

}  // namespace

// Measured with tools/bench-startup against the program without it (the window's thread doing
// both itself), 100 runs of each, interleaved, on two cores: first frame 0.88, 0.91 (paired
// 0.88, 0.88) on trixie; the platform README has the rest.
std::jthread StartAhead() {
  // fontconfig reads the environment all through its start (HOME, the XDG folders, its own
  // variables). Where that is not safe nothing is done ahead: the library alone, which reads
  // none, measured 0.98 and 1.01 against the program without it on Debian 12, no gain.
  if (!ReadsEnvironmentSafely()) return {};
  const bool x11 = TakesX11();
  try {
    return std::jthread([x11] {
      // The X11 platform's library and the dozen X libraries it needs (3 to 5 ms), which the
      // toolkit's platform plugin then finds loaded. Never unloaded, as the plugin is not.
      if (x11) static_cast<void>(::dlopen("libQt6XcbQpa.so.6", RTLD_LAZY | RTLD_LOCAL));
      // fontconfig's files and caches (7 to 10 ms): the toolkit asks for them at the form's
      // first control, 20 ms or more after the toolkit's start.
      FcInit();
    });
  } catch (const std::system_error&) {
    return {};
  }
}

}  // namespace vcl
