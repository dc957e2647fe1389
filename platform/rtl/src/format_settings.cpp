#include "rtl/format_settings.h"

#include <utility>

namespace rtl {
namespace {

DecimalSeparatorSource& Source() {
  static DecimalSeparatorSource source;
  return source;
}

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
    load();
  }
  return CurrentFormatSettings().DecimalSeparator;
}

void SetPendingLoad(std::function<void()> load) { PendingLoad() = std::move(load); }

void SetDecimalSeparatorSource(DecimalSeparatorSource source) {
  Source() = std::move(source);
}

char DecimalSeparatorFromSetting(const std::optional<std::string>& setting) {
  if (setting && setting->size() == 1) return (*setting)[0];
  return '.';
}

void LoadFormatSettings() {
  CurrentFormatSettings().DecimalSeparator =
      DecimalSeparatorFromSetting(Source() ? Source()() : std::nullopt);
}

}  // namespace rtl
