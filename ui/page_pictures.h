#pragma once

// The settings pages' drawn icons and pictures as Qt images.

#include <QIcon>
#include <QImage>

namespace pelvane::ui {

// The picture of a resource number; a null image when none is drawn.
QImage pagePicture(int id);
QIcon pageIcon(int id);

}  // namespace pelvane::ui
