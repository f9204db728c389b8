#pragma once

#include <QDir>

// Draws every page of both settings sheets inside its sheet (in colour and in gray
// mode), the Parameter
// Recommendations dialog and the Advanced Settings dialog for every halftone
// pattern, without patterns and without a picture. False when a file was not saved.
bool pageScreenshots(const QDir& dir);
