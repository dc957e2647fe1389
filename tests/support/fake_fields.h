// The calculate command's view for tests, fuzz targets and benchmarks: two field texts and the
// result label, with a record of what the command read and showed.
#pragma once

#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "current_calculation.h"

namespace test {

class FakeFields final : public ohm::CurrentCalculationView {
 public:
  FakeFields(std::string voltage, std::string resistance)
      : voltage_(std::move(voltage)), resistance_(std::move(resistance)) {}

  std::string VoltageText() const override {
    reads.push_back("U");
    if (fail_reading_voltage) throw std::bad_alloc();
    return voltage_;
  }
  std::string ResistanceText() const override {
    reads.push_back("R");
    return resistance_;
  }
  void SetResultText(std::string_view text) override {
    if (fail_first_result && shown.empty()) {
      shown.emplace_back("(failed)");
      throw std::bad_alloc();
    }
    shown.emplace_back(text);
  }

  // The result label's text: the last one shown, "..." (the stored caption) before any.
  const std::string& Result() const { return shown.empty() ? kStoredCaption : shown.back(); }
  // Forgets what was read and shown, for another run on the same fields.
  void ClearRecord() {
    reads.clear();
    shown.clear();
  }

  mutable std::vector<std::string> reads;  // "U", "R" in the order of reading
  std::vector<std::string> shown;          // every text shown, in order
  bool fail_reading_voltage = false;       // reading U throws std::bad_alloc
  bool fail_first_result = false;          // the first text shown throws std::bad_alloc

 private:
  inline static const std::string kStoredCaption = "...";
  std::string voltage_;
  std::string resistance_;
};

}  // namespace test
