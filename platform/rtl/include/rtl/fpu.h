// The floating-point settings and the few operations whose rounding and failures they govern.
//
// Numbers are computed on the x87 unit in its 80-bit extended format (64-bit significand).
// The program's settings are an x87 control word, 0x1332 by default:
//
//   bits 0-5   exception masks  IM DM ZM OM UM PM   (0x1332: invalid, zero-divide and overflow
//                                                     unmasked; denormal, underflow, inexact
//                                                     masked)
//   bits 8-9   precision         11 = 64-bit significand
//   bits 10-11 rounding          00 = to nearest, ties to even
//
// The unit itself always runs with every exception masked: an unmasked condition is not taken as
// a processor trap but found by explicit tests of the operands and the result of the operation
// that meets it, and raised as the matching EMathError before anything is stored. So no other
// code in the process (the C library, the toolkit) can ever trap on our settings, the failure
// surfaces within the step that caused it, and the unit's sticky flags, which nothing here reads,
// need not be cleared on the way (clearing and reading them costs more than the arithmetic).
//
// Every operation here makes sure the unit runs with the precision and rounding it needs for its
// own duration and gives the caller's control word back afterwards, so nothing else in the
// process can change a result.
#pragma once

#include <cstdint>

namespace rtl {

using Extended = long double;
static_assert(sizeof(long double) >= 10 && __LDBL_MANT_DIG__ == 64,
              "Extended must be the x87 80-bit format");

inline constexpr std::uint16_t kDefault8087CW = 0x1332;
// Every exception masked, 64-bit significand, rounding to nearest: the settings the conversion
// and the formatting run under.
inline constexpr std::uint16_t kAllMasked8087CW = 0x133F;

// Exception bits of the control word's masks: the conditions that can fail an operation, and
// all six. Underflow, denormal operands and inexact results are quiet under any settings: a
// value below the doubles' range is stored as the nearest double (zero or subnormal).
inline constexpr std::uint16_t kFpuInvalid = 0x01;
inline constexpr std::uint16_t kFpuZeroDivide = 0x04;
inline constexpr std::uint16_t kFpuOverflow = 0x08;
inline constexpr std::uint16_t kFpuAllExceptions = 0x3F;
inline constexpr std::uint16_t kFpuReservedBit = 0x40;  // reads as one in the unit's word

// The program's floating-point settings (the control word above). The start-up default is
// kDefault8087CW; Set8087CW also loads its precision and rounding into the unit.
void Set8087CW(std::uint16_t control_word);
std::uint16_t Get8087CW();

// The unit's own control word, as the hardware holds it right now.
std::uint16_t ReadHardwareCW();

// Runs the unit under `control_word`, with every exception masked, for the lifetime of the
// scope, and gives the previous word back on exit. The word is loaded only when the unit does
// not already hold it (a load that changes the masks is slow). Should the caller's word leave an
// exception unmasked, the flags that our arithmetic raised are cleared before it comes back, so
// that they cannot trap in the caller.
class FpuScope {
 public:
  explicit FpuScope(std::uint16_t control_word) {
    const auto wanted = static_cast<std::uint16_t>(control_word | kFpuAllExceptions);
    asm volatile("fnstcw %0" : "=m"(saved_) : : "memory");
    // Bit 6 is reserved and reads as one whatever was loaded: it takes no part in the test.
    changed_ = ((saved_ ^ wanted) & ~kFpuReservedBit) != 0;
    if (changed_) asm volatile("fldcw %0" : : "m"(wanted) : "memory");
  }
  ~FpuScope() {
    if (!changed_) return;
    if ((saved_ & kFpuAllExceptions) != kFpuAllExceptions) asm volatile("fnclex" : : : "memory");
    asm volatile("fldcw %0" : : "m"(saved_) : "memory");
  }
  FpuScope(const FpuScope&) = delete;
  FpuScope& operator=(const FpuScope&) = delete;

 private:
  std::uint16_t saved_;
  bool changed_;
};

// Holds `x` in the unit's top register at this point of the program, so that its computation
// cannot be moved past what follows (the end of an FpuScope among it).
inline void KeepInUnit(Extended& x) { asm volatile("" : "+t"(x)); }

// Stores an extended value as a double under the program's settings: rounded to 53 bits by the
// rounding in force; beyond the double range an overflow (EOverflow while unmasked, else an
// infinity); below it a subnormal or a zero of the value's sign, quietly under any settings.
double StoreDouble(Extended value);

// u / r at the precision of the program's settings, as an extended value: zero over zero is an
// invalid operation, nonzero over zero a division by zero (EInvalidOp, EZeroDivide while unmasked).
// The quotient of two finite doubles can neither overflow nor underflow in the extended range.
Extended Divide(double u, double r);

}  // namespace rtl
