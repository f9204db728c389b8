#pragma once

// Where a scanned page holds pictures: the parts that take far fewer bytes as JPEG
// than kept exactly, while its type, rules and flat fills take fewer kept exactly.
// A page whose parts differ goes into the PDF as a lossless page with its pictures
// drawn over it.

#include <QRect>
#include <vector>

struct Pix;

namespace desk {

// The page is looked at in square tiles of this side. A multiple of JPEG's 16-pixel
// blocks (8 pixels of colour at half resolution), so a picture's blocks lie where
// the page's own would and no seam shows where a picture meets the page.
inline constexpr int kPictureTile = 32;

// The rectangles of an 8-bit gray or 32-bit colour page (in its pixels, edges on
// the tile grid or the page's edge) whose tiles are pictures, the tiles of one
// picture joined into the rectangle around them; none when the page has none or
// Leptonica cannot encode its tiles.
std::vector<QRect> pictureRegions(Pix* page);

}  // namespace desk
