// Scopes that give a test's changes to shared state back however the test ends (a failed
// ASSERT included): the program's floating-point settings, rtl's separator, environment
// variables, the address-space limit.
#pragma once

#include <sys/resource.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "rtl/format_settings.h"
#include "rtl/fpu.h"

namespace test {

// The program's floating-point settings.
class Fpu8087CWGuard {
 public:
  Fpu8087CWGuard() : saved_(rtl::Get8087CW()) {}
  ~Fpu8087CWGuard() { rtl::Set8087CW(saved_); }
  Fpu8087CWGuard(const Fpu8087CWGuard&) = delete;
  Fpu8087CWGuard& operator=(const Fpu8087CWGuard&) = delete;

 private:
  std::uint16_t saved_;
};

// rtl's separator as it was. Sets `separator` for the scope when one is given.
class SeparatorGuard {
 public:
  explicit SeparatorGuard(std::optional<char> separator = std::nullopt)
      : saved_(rtl::CurrentFormatSettings().DecimalSeparator) {
    if (separator) rtl::CurrentFormatSettings().DecimalSeparator = *separator;
  }
  ~SeparatorGuard() { rtl::CurrentFormatSettings().DecimalSeparator = saved_; }
  SeparatorGuard(const SeparatorGuard&) = delete;
  SeparatorGuard& operator=(const SeparatorGuard&) = delete;

 private:
  char saved_;
};

// The named environment variables as they were (unset ones unset).
class EnvironmentGuard {
 public:
  EnvironmentGuard(std::initializer_list<const char*> names) {
    for (const char* name : names) {
      const char* value = std::getenv(name);
      saved_.emplace_back(name,
                          value != nullptr ? std::optional<std::string>(value) : std::nullopt);
    }
  }
  ~EnvironmentGuard() {
    for (const auto& [name, value] : saved_) {
      if (value) {
        setenv(name.c_str(), value->c_str(), 1);
      } else {
        unsetenv(name.c_str());
      }
    }
  }
  EnvironmentGuard(const EnvironmentGuard&) = delete;
  EnvironmentGuard& operator=(const EnvironmentGuard&) = delete;

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// The process's address space held to what it uses now and `extra` bytes more, for the
// scope's lifetime. set() says whether the limit could be set, in_force() whether it holds: a
// user-mode emulator (qemu-user) accepts the limit and leaves it unapplied, as its own memory
// is the process's.
class AddressSpaceLimit {
 public:
  explicit AddressSpaceLimit(rlim_t extra) {
    ::getrlimit(RLIMIT_AS, &old_);
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
      if (line.rfind("VmSize:", 0) != 0) continue;
      const auto used = static_cast<rlim_t>(std::strtoull(line.c_str() + 7, nullptr, 10) * 1024);
      const rlimit limit{used + extra, old_.rlim_max};
      set_ = ::setrlimit(RLIMIT_AS, &limit) == 0;
      rlimit now{};
      in_force_ = set_ && ::getrlimit(RLIMIT_AS, &now) == 0 && now.rlim_cur == limit.rlim_cur;
    }
  }
  ~AddressSpaceLimit() {
    if (set_) ::setrlimit(RLIMIT_AS, &old_);
  }
  AddressSpaceLimit(const AddressSpaceLimit&) = delete;
  AddressSpaceLimit& operator=(const AddressSpaceLimit&) = delete;
  bool set() const { return set_; }
  bool in_force() const { return in_force_; }

 private:
  rlimit old_{};
  bool set_ = false;
  bool in_force_ = false;
};

}  // namespace test
