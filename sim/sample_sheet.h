#pragma once

#include "sim/sheet.h"

namespace sim {

// The sample document page, drawn by code and the same on every run: a US letter page
// at 300 dpi (2550 x 3300) with a headline and paragraphs of text, a photograph-like
// landscape, colour patches, a gray wedge and fine detail (line pairs, a star, a grid).
Sheet sampleSheet();

}  // namespace sim
