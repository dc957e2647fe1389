// The calculate command behind "Расчет": I = U / R, shown with two decimals.
#pragma once

#include <string>
#include <string_view>

namespace ohm {

// The text shown in the result's place whenever the command fails.
inline constexpr std::string_view kInvalidDataText = "Некорректные данные!";

// What the command reads and writes. The window gives the texts of its two entry fields and
// takes the result label's caption; tests give their own. Texts are UTF-8.
class CurrentCalculationView {
 public:
  virtual ~CurrentCalculationView() = default;
  virtual std::string VoltageText() const = 0;
  virtual std::string ResistanceText() const = 0;
  virtual void SetResultText(std::string_view text) = 0;
};

// Runs the command once: empties the result, reads and stores U, then R (the resistance is not
// read when the voltage fails), divides, formats the current with width 4 and two decimals and
// shows it. Any failure on the way, whatever its kind, shows kInvalidDataText instead and is
// finished there: the command always returns normally and keeps nothing between runs.
void CalculateCurrent(CurrentCalculationView& view) noexcept;

}  // namespace ohm
