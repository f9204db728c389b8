#pragma once

// The Larkspire host's logo (bitmaps 156 and 158 with its mask), drawn here as one
// picture with transparency in place of the mask.

#include <QImage>

namespace pelvane::ui {

QImage hostLogo();

}  // namespace pelvane::ui
