/*
 * Answers questions about the session from environment variables and maps a locale name to a
 * one-byte decimal separator through QLocale. Nothing is cached, so a call sees the environment as
 * it is then. The name ProcessNumericLocale() returns can go straight to SeparatorOfLocale(),
 * which also takes an empty one.
 */
#include "locale_separator.h"

#include <QLocale>
#include <QString>

#include <cstdlib>

namespace regional {
namespace {

// The C library's names for its built-in locale, with or without a codeset or modifier.
bool IsBuiltInLocale(std::string_view name) {
  if (name == "POSIX") return true;
  if (!name.starts_with('C')) return false;
  name.remove_prefix(1);
  // "C.UTF-8" leaves ".UTF-8" and matches; "Cy" leaves "y" and does not, so it still reaches
  // QLocale.
  return name.empty() || name.front() == '.' || name.front() == '@';
}

bool IsBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// ASCII only, so the result does not depend on the C library's current locale, as tolower() would.
char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  }
  return true;
}

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

}  // namespace

char SeparatorOfLocale(std::string_view name) {
  if (name.empty() || IsBuiltInLocale(name)) return '.';
  const QLocale locale(QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())));
  // QLocale falls back to the C locale for a name it cannot place.
  if (locale.language() == QLocale::C) return '.';
  const std::string separator = locale.decimalPoint().toStdString();
  return separator.size() == 1 ? separator[0] : '.';
}

std::string ProcessNumericLocale() {
  for (const char* variable : {"LC_ALL", "LC_NUMERIC", "LANG"}) {
    const char* value = std::getenv(variable);
    // A variable set to nothing counts as unset: an empty LC_ALL lets LC_NUMERIC decide.
    if (value != nullptr && *value != '\0') return value;
  }
  return {};
}

bool SessionDesktopIsOneOf(std::span<const std::string_view> names) {
  const char* variable = std::getenv("XDG_CURRENT_DESKTOP");
  std::string_view desktops = variable != nullptr ? variable : "";
  while (!desktops.empty()) {
    const std::size_t colon = desktops.find(':');
    const std::string_view desktop = Trimmed(desktops.substr(0, colon));
    for (const std::string_view name : names) {
      if (EqualIgnoringCase(desktop, name)) return true;
    }
    // The last entry has no colon; without this exit npos + 1 would wrap to 0, remove nothing and
    // loop for ever.
    if (colon == std::string_view::npos) break;
    desktops.remove_prefix(colon + 1);
  }
  return false;
}

}  // namespace regional
