#include "rtl/fpu.h"

#include <cmath>

#include "rtl/exceptions.h"

namespace rtl {
namespace {

// The program's settings. One thread runs all the arithmetic, so a plain variable does.
std::uint16_t g_control_word = kDefault8087CW;

// The word the unit runs with under `control_word`: its precision and rounding, every
// exception masked (see fpu.h: the unmasked conditions are found by explicit tests instead).
constexpr std::uint16_t MaskedForHardware(std::uint16_t control_word) {
  return static_cast<std::uint16_t>(control_word | kFpuAllExceptions);
}

// Raises the EMathError for the first of the `conditions` (exception bits) that `control_word`
// leaves unmasked: invalid operation, then division by zero, then overflow.
void RaiseUnmasked(std::uint16_t conditions, std::uint16_t control_word) {
  const auto raised = static_cast<std::uint16_t>(conditions & ~control_word & kFpuAllExceptions);
  if (raised == 0) return;
  if (raised & kFpuInvalid) throw EInvalidOp("Invalid floating point operation");
  if (raised & kFpuZeroDivide) throw EZeroDivide("Floating point division by zero");
  if (raised & kFpuOverflow) throw EOverflow("Floating point overflow");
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

double StoreDouble(Extended value) {
  const std::uint16_t cw = g_control_word;
  double stored;
  {
    FpuScope scope(cw);
    // In the unit itself, so that the rounding is the one of the settings loaded just above.
    asm volatile("fldt %1\n\tfstpl %0" : "=m"(stored) : "m"(value));
  }
  // The one condition a store can fail with, as the unit would flag it: overflow, when a finite
  // value became infinite.
  if (std::isinf(stored) && std::isfinite(value)) RaiseUnmasked(kFpuOverflow, cw);
  return stored;
}

Extended Divide(double u, double r) {
  const std::uint16_t cw = g_control_word;
  // Tested before dividing, so that a failure leaves nothing behind. Quiet NaNs pass quietly.
  std::uint16_t conditions = 0;
  if ((u == 0 && r == 0) || (std::isinf(u) && std::isinf(r))) {
    conditions |= kFpuInvalid;
  } else if (r == 0 && std::isfinite(u)) {
    conditions |= kFpuZeroDivide;
  }
  if (conditions != 0) RaiseUnmasked(conditions, cw);
  Extended quotient;
  {
    FpuScope scope(cw);
    // u / r rounded to the precision of the settings; the extended exponent range holds the
    // quotient of any two finite doubles, so it can neither overflow nor underflow here.
    asm volatile("fldl %1\n\tfdivl %2\n\tfstpt %0" : "=m"(quotient) : "m"(u), "m"(r));
  }
  return quotient;
}

}  // namespace rtl
