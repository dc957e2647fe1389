#include "rtl/fpu.h"

#include "rtl/exceptions.h"

namespace rtl {
namespace {

// The program's settings. One thread runs all the arithmetic, so a plain variable does.
std::uint16_t g_control_word = kDefault8087CW;

// The word the unit runs with under `control_word`: its precision and rounding, every
// exception masked (see fpu.h for why the unmasked ones are read from the flags instead).
constexpr std::uint16_t MaskedForHardware(std::uint16_t control_word) {
  return static_cast<std::uint16_t>(control_word | kFpuAllExceptions);
}

}  // namespace

std::uint16_t ReadHardwareCW() {
  std::uint16_t cw;
  asm volatile("fnstcw %0" : "=m"(cw));
  return cw;
}

void Set8087CW(std::uint16_t control_word) {
  g_control_word = control_word;
  const std::uint16_t hw = MaskedForHardware(control_word);
  asm volatile("fnclex\n\tfldcw %0" : : "m"(hw) : "memory");
}

std::uint16_t Get8087CW() { return g_control_word; }

FpuScope::FpuScope(std::uint16_t control_word) {
  const std::uint16_t hw = MaskedForHardware(control_word);
  asm volatile("fnstcw %0\n\tfnclex\n\tfldcw %1" : "=m"(saved_) : "m"(hw) : "memory");
}

FpuScope::~FpuScope() { asm volatile("fnclex\n\tfldcw %0" : : "m"(saved_) : "memory"); }

void RaiseUnmasked(std::uint16_t status, std::uint16_t control_word) {
  const auto raised = static_cast<std::uint16_t>(status & ~control_word & kFpuAllExceptions);
  if (raised & kFpuInvalid) throw EInvalidOp("Invalid floating point operation");
  if (raised & kFpuZeroDivide) throw EZeroDivide("Floating point division by zero");
  if (raised & kFpuOverflow) throw EOverflow("Floating point overflow");
  if (raised & kFpuUnderflow) throw EUnderflow("Floating point underflow");
  // Denormal operands and inexact results are quiet under any settings of this program.
}

double StoreDouble(Extended value) {
  const std::uint16_t cw = g_control_word;
  const std::uint16_t hw = MaskedForHardware(cw);
  std::uint16_t saved;
  std::uint16_t status;
  double stored;
  // One block, so that nothing can come between the store and the reading of its flags.
  asm volatile(
      "fnstcw %[saved]\n\t"
      "fldcw %[hw]\n\t"
      "fnclex\n\t"
      "fldt %[value]\n\t"
      "fstpl %[stored]\n\t"  // round to 53 bits: overflow, underflow and inexact are flagged
      "fnstsw %[status]\n\t"
      "fnclex\n\t"
      "fldcw %[saved]"
      : [saved] "=m"(saved), [stored] "=m"(stored), [status] "=m"(status)
      : [hw] "m"(hw), [value] "m"(value));
  RaiseUnmasked(status, cw);
  return stored;
}

Extended Divide(double u, double r) {
  const std::uint16_t cw = g_control_word;
  const std::uint16_t hw = MaskedForHardware(cw);
  std::uint16_t saved;
  std::uint16_t status;
  Extended quotient;
  asm volatile(
      "fnstcw %[saved]\n\t"
      "fldcw %[hw]\n\t"
      "fnclex\n\t"
      "fldl %[u]\n\t"
      "fdivl %[r]\n\t"        // st(0) = u / r, rounded to the precision of the settings
      "fstpt %[quotient]\n\t" // exact: the 80-bit register as it stands
      "fnstsw %[status]\n\t"
      "fnclex\n\t"
      "fldcw %[saved]"
      : [saved] "=m"(saved), [quotient] "=m"(quotient), [status] "=m"(status)
      : [hw] "m"(hw), [u] "m"(u), [r] "m"(r));
  RaiseUnmasked(status, cw);
  return quotient;
}

}  // namespace rtl
