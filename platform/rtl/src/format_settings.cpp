/*
 * Holds the separator and a single pending load in function-local statics, which are built on
 * first use.
 */
#include "rtl/format_settings.h"

#include <utility>

namespace rtl {
namespace {

std::function<void()>& PendingLoad() {
  static std::function<void()> load;
  return load;
}

}  // namespace

FormatSettings& CurrentFormatSettings() {
  static FormatSettings settings;
  return settings;
}

char DecimalSeparator() {
  if (PendingLoad()) {
    // Taken out first: the load may withdraw itself.
    const std::function<void()> load = std::exchange(PendingLoad(), nullptr);
    // With the slot already emptied, a load that throws is not retried.
    load();
  }
  return CurrentFormatSettings().DecimalSeparator;
}

// Replaces a load still pending without running it.
void SetPendingLoad(std::function<void()> load) { PendingLoad() = std::move(load); }

}  // namespace rtl
