#pragma once

#include <QDir>

// Draws the settings pages (in colour and in gray mode), the Parameter
// Recommendations dialog and the Advanced Settings dialog for every halftone
// pattern, without patterns and without a picture. False when a file was not saved.
bool pageScreenshots(const QDir& dir);
