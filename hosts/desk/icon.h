#pragma once

// The desk's icon, drawn here: a page with text lines coming out of a scanner.
// The window uses it, and the build writes it as PNG files for the desktop menu.

#include <QIcon>
#include <QImage>

namespace desk {

QImage drawDeskIcon(int side);
QIcon deskIcon();

}  // namespace desk
