/*
 * Spawns a program with its standard streams redirected, samples its memory by summing smaps
 * lines, and ends it with a signal and a timed wait. The pid stays valid until the process is
 * reaped, so the running check only peeks, and either terminate() or the destructor does the
 * reaping. Processor time comes from that final wait.
 */
#include "child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <cerrno>
#include <fstream>
#include <sstream>
#include <system_error>
#include <thread>

namespace startup {
namespace {

struct SpawnActions {
  posix_spawn_file_actions_t actions;
  SpawnActions() { posix_spawn_file_actions_init(&actions); }
  ~SpawnActions() { posix_spawn_file_actions_destroy(&actions); }
  SpawnActions(const SpawnActions&) = delete;
  SpawnActions& operator=(const SpawnActions&) = delete;
};

double to_ms(const timeval& t) {
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) / 1e3;
}

// Sums the "Key:  123 kB" lines of a smaps file for the keys that make up the memory figures.
std::optional<Memory> read_smaps(const std::string& path) {
  std::ifstream in(path);
  if (!in) return std::nullopt;
  Memory m;
  std::string line;
  bool any = false;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string key;
    long kib = 0;
    // Mapping headers and flag lines have no number in second place, so the extraction fails and
    // they are skipped.
    if (!(fields >> key >> kib)) continue;
    if (key == "Rss:") {
      m.rss_kib += kib;
      any = true;
    } else if (key == "Pss:") {
      m.pss_kib += kib;
    } else if (key == "Private_Clean:") {
      m.uss_kib += kib;
    } else if (key == "Private_Dirty:") {
      // Dirty private pages count in both figures: 100 kB clean and 40 kB dirty give uss 140 and
      // dirty 40.
      m.uss_kib += kib;
      m.dirty_kib += kib;
    }
  }
  // Without an Rss line the result is empty rather than zeros, which lets memory() try its second
  // file.
  if (!any) return std::nullopt;
  return m;
}

}  // namespace

ChildProcess::ChildProcess(const std::string& path, const std::vector<std::string>& env,
                           bool keep_stderr) {
  SpawnActions files;
  posix_spawn_file_actions_addopen(&files.actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&files.actions, 1, "/dev/null", O_WRONLY, 0);
  if (!keep_stderr) posix_spawn_file_actions_addopen(&files.actions, 2, "/dev/null", O_WRONLY, 0);

  std::vector<char*> envp;
  envp.reserve(env.size() + 1);
  // The pointers borrow from env's strings, so nothing is copied; the array must end in a null
  // pointer.
  for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  std::string arg0 = path;
  char* argv[] = {arg0.data(), nullptr};

  const int rc = posix_spawn(&pid_, path.c_str(), &files.actions, nullptr, argv, envp.data());
  // posix_spawn returns the error number itself, so errno is not consulted.
  if (rc != 0) throw std::system_error(rc, std::generic_category(), "cannot start " + path);
}

ChildProcess::~ChildProcess() {
  // Once reaped, the pid may belong to another process and must not be signalled.
  if (!reaped_ && pid_ > 0) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
}

bool ChildProcess::running() const {
  // WNOWAIT leaves an ended process for terminate() to reap and account.
  siginfo_t info{};
  if (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) != 0)
    return false;
  // With WNOHANG, waitid also succeeds when nothing has ended, leaving si_pid at zero.
  return info.si_pid == 0;
}

std::optional<Memory> ChildProcess::memory() const {
  const std::string proc = "/proc/" + std::to_string(pid_);
  if (auto m = read_smaps(proc + "/smaps_rollup")) return m;
  return read_smaps(proc + "/smaps");
}

Ending ChildProcess::terminate(std::chrono::milliseconds grace) {
  Ending ending;
  ::kill(pid_, SIGTERM);
  const auto deadline = std::chrono::steady_clock::now() + grace;
  int status = 0;
  rusage usage{};
  pid_t got = 0;
  // Zero means still running; the call that reaps the child also fills usage.
  while ((got = ::wait4(pid_, &status, WNOHANG, &usage)) == 0 &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  if (got == 0) {
    ending.needed_kill = true;
    ::kill(pid_, SIGKILL);
    while ((got = ::wait4(pid_, &status, 0, &usage)) < 0 && errno == EINTR) {
    }
  }
  reaped_ = true;
  ending.cpu_ms = to_ms(usage.ru_utime) + to_ms(usage.ru_stime);
  ending.max_rss_kib = usage.ru_maxrss;
  return ending;
}

}  // namespace startup
