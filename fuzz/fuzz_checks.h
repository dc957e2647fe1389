// What every fuzz target checks besides the sanitizers: the floating-point settings come back
// unchanged, results agree with the MPFR model, and a broken promise stops the run loudly.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "exact.h"
#include "rtl/fpu.h"
#include "x87.h"

namespace fuzz {

[[noreturn]] inline void Broken(const std::string& what, std::string_view input) {
  std::fprintf(stderr, "broken: %s\ninput (%zu bytes):", what.c_str(), input.size());
  for (std::size_t i = 0; i < input.size() && i < 200; ++i) {
    std::fprintf(stderr, " %02x", static_cast<unsigned char>(input[i]));
  }
  std::fprintf(stderr, "\n");
  std::abort();
}

// The settings before and after one input: the program's control word and, on x86, the unit's
// own (which nothing in the core may touch).
struct Settings {
  std::uint16_t program = rtl::Get8087CW();
#ifdef OHM_X87_ORACLE
  std::uint16_t hardware = x87::ReadControlWord();
#endif
  bool operator==(const Settings&) const = default;
};

}  // namespace fuzz
