#include "ui/page_pictures.h"

#include <QPixmap>

#include "resources/pagepictures/page_pictures.h"

namespace pelvane::ui {

QImage pagePicture(int id) {
  const pictures::Picture* picture = pictures::find(id);
  if (picture == nullptr) return {};
  // The tables are constant data of the library, so the image may share them.
  return QImage(reinterpret_cast<const uchar*>(picture->argb), picture->width, picture->height,
                picture->width * 4, QImage::Format_ARGB32);
}

QIcon pageIcon(int id) { return QIcon(QPixmap::fromImage(pagePicture(id))); }

}  // namespace pelvane::ui
