/*
 * Finds a picture by its resource number with a linear search over all(), and returns null when no
 * picture has that id.
 */
#include <algorithm>

#include "resources/pagepictures/page_pictures.h"

namespace pelvane::pictures {

const Picture* find(int id) {
  const std::span<const Picture> pictures = all();
  const auto found = std::ranges::find(pictures, id, &Picture::id);
  return found == pictures.end() ? nullptr : &*found;
}

}  // namespace pelvane::pictures
