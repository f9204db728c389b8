#pragma once

// The icons of the desk's commands: the desktop's icon theme first, so the tool
// bar looks like the other programs on the desk, and our own drawings where the
// theme has none (or there is no theme).

#include <QIcon>
#include <QImage>
#include <QString>

namespace desk {

// The icon of command `name` ("scan", "rotateLeft", ...); a null icon for a
// command without one.
QIcon commandIcon(const QString& name);

// Our own drawing for command `name` at `side` pixels; a null image for a command
// without one.
QImage drawCommandIcon(const QString& name, int side);

}  // namespace desk
