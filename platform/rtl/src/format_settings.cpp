#include "rtl/format_settings.h"

#include <utility>

namespace rtl {
namespace {

DecimalSeparatorSource& Source() {
  static DecimalSeparatorSource source;
  return source;
}

}  // namespace

FormatSettings& CurrentFormatSettings() {
  static FormatSettings settings;
  return settings;
}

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
