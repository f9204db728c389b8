#pragma once

// Straight, clean pages through Leptonica: the skew of the lines of a page found
// and turned out, the dark edges of a sheet scanned off-centre made white, a page
// cut to a rectangle. Each answers the new picture, or nothing with `error` set;
// the picture given is never changed.

#include <QRect>
#include <QString>
#include <optional>

#include "leptonica_page.h"

namespace desk {

// Found skews smaller than this are left alone: turning by them would only blur.
inline constexpr float kSmallestSkewDegrees = 0.1f;

struct Straightened {
  PixPtr picture;  // null when the page was straight already
  float degrees = 0;
};

// The page turned so its lines run level, at its size, with white brought in at
// the corners. Nothing when no skew can be measured (a page without lines of text
// or one skewed more than Leptonica searches, 7 degrees).
std::optional<Straightened> straighten(Pix* page, QString& error);

// The page with the dark areas that reach its edges from outside the sheet made
// white; nothing when it has none.
PixPtr cleanEdges(Pix* page);

// The part of the page inside `area` (pixels); nothing when it lies outside.
PixPtr cropTo(Pix* page, const QRect& area, QString& error);

}  // namespace desk
