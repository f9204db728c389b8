#pragma once

// The sheets' tool-bar bitmaps, drawn here: 140 (Scan, Calibrate, Preview, 44 x 44
// each, captions drawn in), 159 (Zoom, Select) and 161 (ten 16 x 15 glyphs).

#include <QPixmap>

namespace pelvane::ui {

inline constexpr int kScanBarBitmap = 140;
inline constexpr int kModeBarBitmap = 159;
inline constexpr int kSmallBarBitmap = 161;

// Image `index` of a tool-bar bitmap.
QPixmap toolBarImage(int bitmap, int index);
QSize toolBarImageSize(int bitmap);

}  // namespace pelvane::ui
