#pragma once

// Icons and the sample photograph of the settings pages, drawn at build time by
// pagepictures (drawing.cpp) and compiled in as tables of 0xAARRGGBB pixels.

#include <cstdint>
#include <span>

namespace pelvane::pictures {

struct Picture {
  int id;  // resource number
  int width;
  int height;
  const std::uint32_t* argb;  // width * height pixels, top row first
};

// Every drawn picture.
std::span<const Picture> all();

// The picture of a resource number; null when none is drawn.
const Picture* find(int id);

}  // namespace pelvane::pictures
