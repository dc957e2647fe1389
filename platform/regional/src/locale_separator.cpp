#include "locale_separator.h"

#include <QLocale>
#include <QString>

#include <cstdlib>

namespace vcl::regional {
namespace {

// The C library's names for its built-in locale, with or without a codeset or modifier.
bool IsBuiltInLocale(std::string_view name) {
  if (name == "POSIX") return true;
  if (!name.starts_with('C')) return false;
  name.remove_prefix(1);
  return name.empty() || name.front() == '.' || name.front() == '@';
}

}  // namespace

std::optional<std::string> SeparatorOfLocale(std::string_view name) {
  if (name.empty() || IsBuiltInLocale(name)) return std::string(".");
  const QLocale locale(QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())));
  // QLocale falls back to the C locale for a name it cannot place.
  if (locale.language() == QLocale::C) return std::nullopt;
  return locale.decimalPoint().toStdString();
}

std::string ProcessNumericLocale() {
  for (const char* variable : {"LC_ALL", "LC_NUMERIC", "LANG"}) {
    const char* value = std::getenv(variable);
    if (value != nullptr && *value != '\0') return value;
  }
  return {};
}

}  // namespace vcl::regional
