#include "defences/ending_deadline.h"

#include <unistd.h>

#include <atomic>
#include <csignal>

namespace vcl::ending_deadline {
namespace {

// Whether the deadline runs; a flag, which is lock-free and so safe in a signal handler.
std::atomic_flag started = ATOMIC_FLAG_INIT;

void OnDeadline(int /*signal*/) { ::_exit(0); }

}  // namespace

void Prepare() {
  struct sigaction action {};
  action.sa_handler = OnDeadline;
  sigemptyset(&action.sa_mask);
  ::sigaction(SIGALRM, &action, nullptr);
}

void Start() {
  // alarm() is async-signal-safe; a second signal leaves the first one's deadline as it is.
  if (!started.test_and_set()) ::alarm(kGraceSeconds);
}

}  // namespace vcl::ending_deadline
