// Small helpers shared by the numeric tests.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "rtl/format_settings.h"
#include "rtl/fpu.h"

namespace test {

// The 80 significant bits of an extended value, compared exactly (the sign of zero included).
struct ExtendedBits {
  std::uint64_t significand;
  std::uint16_t sign_exponent;
  bool operator==(const ExtendedBits&) const = default;
};

inline ExtendedBits BitsOf(rtl::Extended x) {
  ExtendedBits bits{};
  std::memcpy(&bits.significand, &x, 8);
  std::memcpy(&bits.sign_exponent, reinterpret_cast<const char*>(&x) + 8, 2);
  return bits;
}

inline std::uint64_t BitsOf(double x) {
  std::uint64_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  return bits;
}

inline std::string Hex(rtl::Extended x) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%La", x);
  return buffer;
}

// Loads a control word straight into the unit, as some other code in the process might.
inline void LoadHardwareCW(std::uint16_t cw) { asm volatile("fldcw %0" : : "m"(cw)); }

// Restores the program's floating-point settings and the unit's own word after a test.
class Fpu8087CWGuard {
 public:
  Fpu8087CWGuard() : saved_(rtl::Get8087CW()), hardware_(rtl::ReadHardwareCW()) {}
  ~Fpu8087CWGuard() {
    rtl::Set8087CW(saved_);
    LoadHardwareCW(hardware_);
  }
  Fpu8087CWGuard(const Fpu8087CWGuard&) = delete;
  Fpu8087CWGuard& operator=(const Fpu8087CWGuard&) = delete;

 private:
  std::uint16_t saved_;
  std::uint16_t hardware_;
};

// Gives rtl its start state back after a test, however it ends: no separator source, no
// pending load, the separator it had.
class SeparatorGuard {
 public:
  SeparatorGuard() : saved_(rtl::CurrentFormatSettings().DecimalSeparator) {}
  ~SeparatorGuard() {
    rtl::SetDecimalSeparatorSource(nullptr);
    rtl::SetPendingLoad(nullptr);
    rtl::CurrentFormatSettings().DecimalSeparator = saved_;
  }
  SeparatorGuard(const SeparatorGuard&) = delete;
  SeparatorGuard& operator=(const SeparatorGuard&) = delete;

 private:
  char saved_;
};

// Gives the named environment variables their values back after a test (unset ones unset).
class EnvironmentGuard {
 public:
  EnvironmentGuard(std::initializer_list<const char*> names) {
    for (const char* name : names) {
      const char* value = std::getenv(name);
      saved_.emplace_back(name, value != nullptr ? std::optional<std::string>(value) : std::nullopt);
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

}  // namespace test
