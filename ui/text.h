#pragma once

// Texts of the string table and of the models' answers as Qt strings.

#include <QString>
#include <string_view>

#include "resources/strings.h"

namespace pelvane::ui {

inline QString fromView(std::string_view text) {
  return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

inline QString tableText(int id) { return fromView(loadString(id)); }

}  // namespace pelvane::ui
