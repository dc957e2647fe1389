#include "current_calculation.h"

#include "rtl/format_fixed.h"
#include "rtl/fpu.h"
#include "rtl/str_to_float.h"

namespace ohm {

void CalculateCurrent(CurrentCalculationView& view) noexcept {
  try {
    // The result is emptied first; then the voltage is read and stored as a double, then the
    // resistance, so a voltage that fails leaves the resistance unread.
    view.SetResultText({});
    const std::string voltage_text = view.VoltageText();
    const double u = rtl::StoreDouble(rtl::StrToFloat(voltage_text));
    const std::string resistance_text = view.ResistanceText();
    const double r = rtl::StoreDouble(rtl::StrToFloat(resistance_text));
    // The current I = U / R, stored as a double; then widened back to extended and written at
    // least four characters wide with two decimals.
    const double i = rtl::StoreDouble(rtl::Divide(u, r));
    view.SetResultText(rtl::FormatFixed(i, 4, 2));
  } catch (...) {
    // Every failure ends here alike; its message is dropped.
    try {
      view.SetResultText(kInvalidDataText);
    } catch (...) {
      // Nothing is left to show the failure with; the command still returns normally.
    }
  }
}

}  // namespace ohm
