// Texts between the layer (UTF-8) and the toolkit.
#pragma once

#include <QString>

#include <string_view>

namespace vcl {

inline QString FromUtf8(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace vcl
