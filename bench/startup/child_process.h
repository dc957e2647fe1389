// One run of a program under test: started with posix_spawn, looked at through /proc, ended with
// SIGTERM and reaped, with the processor time that it used.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace startup {

struct Memory {
  long rss_kib = 0;
  long pss_kib = 0;
  long uss_kib = 0;    // pages that no other process maps: Private_Clean + Private_Dirty
  long dirty_kib = 0;  // the part of them that no other process could share: Private_Dirty
};

struct Ending {
  double cpu_ms = 0;  // user + system time of the process and its threads
  long max_rss_kib = 0;
  bool needed_kill = false;  // it ignored SIGTERM within the grace period
};

class ChildProcess {
 public:
  // Starts `path` with no arguments and the environment `env` ("NAME=value" entries), its
  // standard input and output on /dev/null and its standard error kept or also on /dev/null.
  // Throws std::system_error when it cannot be started.
  ChildProcess(const std::string& path, const std::vector<std::string>& env, bool keep_stderr);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t pid() const { return pid_; }
  bool running() const;

  // Resident and unique memory now, from /proc/<pid>/smaps_rollup (or smaps on old kernels).
  std::optional<Memory> memory() const;

  // SIGTERM, then SIGKILL if it is still there after `grace`; reaps it.
  Ending terminate(std::chrono::milliseconds grace);

 private:
  pid_t pid_ = -1;
  bool reaped_ = false;
};

}  // namespace startup
