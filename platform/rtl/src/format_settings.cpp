/*
 * Keeps one shared, modifiable settings object and reads the decimal separator from it.
 */
#include "rtl/format_settings.h"

namespace rtl {

FormatSettings& CurrentFormatSettings() {
  static FormatSettings settings;
  return settings;
}

char DecimalSeparator() { return CurrentFormatSettings().DecimalSeparator; }

}  // namespace rtl
