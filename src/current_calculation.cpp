#include "current_calculation.h"

#include "rtl/format_fixed.h"
#include "rtl/fpu.h"
#include "rtl/str_to_float.h"

namespace ohm {

void CalculateCurrent(CurrentCalculationView& view) noexcept {
  try {
    view.SetResultText({});                                       // 1. empty the result
    const std::string voltage_text = view.VoltageText();          // 2.
    const double u = rtl::StoreDouble(rtl::StrToFloat(voltage_text));     // 3. U
    const std::string resistance_text = view.ResistanceText();    // 4.
    const double r = rtl::StoreDouble(rtl::StrToFloat(resistance_text));  // 5. R
    const double i = rtl::StoreDouble(rtl::Divide(u, r));         // 6. I = U / R
    const std::string result = rtl::FormatFixed(i, 4, 2);         // 7. widened, 4:2
    view.SetResultText(result);                                   // 8.
  } catch (...) {
    // 9. Every failure ends here alike; its message is dropped.
    try {
      view.SetResultText(kInvalidDataText);
    } catch (...) {
      // Nothing is left to show the failure with; the command still returns normally.
    }
  }
}

}  // namespace ohm
