// The x87 unit itself, for the tests that take it as the oracle of the numeric core (x86 only:
// kHaveX87 says whether it is there). Each operation runs under a control word given to it,
// starting from clear exception flags, and reports the flags it raised.
#pragma once

#include <cstdint>
#include <cstring>

#include "rtl/extended.h"

namespace x87 {

#if (defined(__x86_64__) || defined(__i386__)) && __LDBL_MANT_DIG__ == 64
#define OHM_X87_ORACLE 1
inline constexpr bool kHaveX87 = true;

inline long double ToLongDouble(rtl::Extended x) {
  unsigned char bytes[sizeof(long double)] = {};
  std::memcpy(bytes, &x.significand, 8);
  std::memcpy(bytes + 8, &x.sign_exponent, 2);
  long double v;
  std::memcpy(&v, bytes, sizeof v);
  return v;
}

inline rtl::Extended FromLongDouble(long double v) {
  rtl::Extended x;
  std::memcpy(&x.significand, &v, 8);
  std::memcpy(&x.sign_exponent, reinterpret_cast<const char*>(&v) + 8, 2);
  return x;
}

inline std::uint16_t ReadControlWord() {
  std::uint16_t cw;
  asm volatile("fnstcw %0" : "=m"(cw));
  return cw;
}

inline void LoadControlWord(std::uint16_t cw) { asm volatile("fldcw %0" : : "m"(cw)); }

// The result of one operation and the exception flags (bits 0-5 of the status word) it raised.
template <typename T>
struct Outcome {
  T value;
  std::uint16_t flags;
};

// Runs the unit under `cw` with every exception masked, so that conditions only set flags.
class Under {
 public:
  explicit Under(std::uint16_t cw) : saved_(ReadControlWord()) {
    const auto masked = static_cast<std::uint16_t>(cw | 0x3F);
    asm volatile("fnclex\n\tfldcw %0" : : "m"(masked) : "memory");
  }
  ~Under() { asm volatile("fnclex\n\tfldcw %0" : : "m"(saved_) : "memory"); }
  Under(const Under&) = delete;
  Under& operator=(const Under&) = delete;
  static std::uint16_t Flags() {
    std::uint16_t sw;
    asm volatile("fnstsw %0" : "=m"(sw) : : "memory");
    return static_cast<std::uint16_t>(sw & 0x3F);
  }

 private:
  std::uint16_t saved_;
};

// A double loaded into the unit (fldl), as the division loads its dividend.
inline Outcome<rtl::Extended> LoadDouble(double d, std::uint16_t cw) {
  long double z;
  const Under under(cw);
  asm volatile("fldl %1\n\tfstpt %0" : "=m"(z) : "m"(d) : "memory");
  return {FromLongDouble(z), Under::Flags()};
}

inline Outcome<rtl::Extended> Multiply(rtl::Extended a, rtl::Extended b, std::uint16_t cw) {
  const long double x = ToLongDouble(a);
  const long double y = ToLongDouble(b);
  long double z;
  const Under under(cw);
  asm volatile("fldt %1\n\tfldt %2\n\tfmulp\n\tfstpt %0" : "=m"(z) : "m"(x), "m"(y) : "memory");
  return {FromLongDouble(z), Under::Flags()};
}

inline Outcome<rtl::Extended> Divide(rtl::Extended a, rtl::Extended b, std::uint16_t cw) {
  const long double x = ToLongDouble(a);
  const long double y = ToLongDouble(b);
  long double z;
  const Under under(cw);
  asm volatile("fldt %1\n\tfldt %2\n\tfdivrp\n\tfstpt %0" : "=m"(z) : "m"(x), "m"(y) : "memory");
  return {FromLongDouble(z), Under::Flags()};
}

// u / r as the program divides two doubles: u loaded, divided by r from memory.
inline Outcome<rtl::Extended> DivideDoubles(double u, double r, std::uint16_t cw) {
  long double z;
  const Under under(cw);
  asm volatile("fldl %1\n\tfdivl %2\n\tfstpt %0" : "=m"(z) : "m"(u), "m"(r) : "memory");
  return {FromLongDouble(z), Under::Flags()};
}

inline Outcome<double> StoreDouble(rtl::Extended a, std::uint16_t cw) {
  const long double x = ToLongDouble(a);
  double d;
  const Under under(cw);
  asm volatile("fldt %1\n\tfstpl %0" : "=m"(d) : "m"(x) : "memory");
  return {d, Under::Flags()};
}

// The accumulator's step: a × 10, then + digit, each rounded under `cw`.
inline Outcome<rtl::Extended> TimesTenPlus(rtl::Extended a, unsigned digit, std::uint16_t cw) {
  const long double x = ToLongDouble(a);
  const long double ten = 10;
  const auto d = static_cast<long double>(digit);
  long double z;
  const Under under(cw);
  asm volatile("fldt %1\n\tfldt %2\n\tfmulp\n\tfldt %3\n\tfaddp\n\tfstpt %0"
               : "=m"(z)
               : "m"(x), "m"(ten), "m"(d)
               : "memory");
  return {FromLongDouble(z), Under::Flags()};
}

// To an integer by the rounding of `cw` (frndint).
inline Outcome<rtl::Extended> RoundToInteger(rtl::Extended a, std::uint16_t cw) {
  const long double x = ToLongDouble(a);
  long double z;
  const Under under(cw);
  asm volatile("fldt %1\n\tfrndint\n\tfstpt %0" : "=m"(z) : "m"(x) : "memory");
  return {FromLongDouble(z), Under::Flags()};
}

// An unsigned 64-bit integer loaded exactly (through its two 32-bit halves, as fild is signed).
inline rtl::Extended LoadInteger(std::uint64_t n, std::uint16_t cw) {
  const Under under(cw);
  const long double hi = static_cast<long double>(static_cast<std::uint32_t>(n >> 32));
  const long double lo = static_cast<long double>(static_cast<std::uint32_t>(n));
  return FromLongDouble(hi * 4294967296.0L + lo);
}
#else
inline constexpr bool kHaveX87 = false;
#endif

// Loads `cw` into the unit for the scope's lifetime, as some other code in the process might, and
// gives the unit's word back at the end; Kept() says whether the unit still holds `cw`. Where
// there is no unit it does nothing, and the tests that use it check the program's settings alone.
class ForeignWord {
 public:
#ifdef OHM_X87_ORACLE
  explicit ForeignWord(std::uint16_t cw) : cw_(cw), saved_(ReadControlWord()) {
    LoadControlWord(cw);
  }
  ~ForeignWord() { LoadControlWord(saved_); }
  bool Kept() const { return ReadControlWord() == cw_; }
#else
  explicit ForeignWord(std::uint16_t) {}
  bool Kept() const { return true; }
#endif
  ForeignWord(const ForeignWord&) = delete;
  ForeignWord& operator=(const ForeignWord&) = delete;

#ifdef OHM_X87_ORACLE
 private:
  std::uint16_t cw_;
  std::uint16_t saved_;
#endif
};

}  // namespace x87
