#pragma once

// Small pieces the settings pages and dialogs share: controls made with their ids
// and bitmaps shown as images.

#include <QImage>
#include <QString>
#include <QWidget>
#include <span>
#include <string_view>

#include "sheets/page_support.h"
#include "pelvane/gdi.h"
#include "ui/control_id.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QSlider;

namespace pelvane::ui {

inline QString qText(std::string_view text) { return QString::fromLatin1(text.data(), static_cast<int>(text.size())); }

// A control of `parent` with its id; "&&" in a text shows one ampersand, as in the dialog resources.
QLabel* makeLabel(QWidget* parent, int id, std::string_view text);
QPushButton* makeButton(QWidget* parent, int id, std::string_view text);
QRadioButton* makeRadio(QWidget* parent, int id, std::string_view text);
QCheckBox* makeCheckBox(QWidget* parent, int id, std::string_view text);
QComboBox* makeComboBox(QWidget* parent, int id);
QGroupBox* makeGroupBox(QWidget* parent, int id, std::string_view text);
QSlider* makeSlider(QWidget* parent, int id, int minimum, int maximum, int tick);

// The control id of `widget` or of the nearest parent that has one; 0 when none has.
int controlIdOf(const QWidget* widget);

// A bitmap of any depth as an RGB image.
QImage toImage(const Bitmap& bitmap);

}  // namespace pelvane::ui
