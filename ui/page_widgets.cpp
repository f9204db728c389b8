/*
 * Creates page controls that carry a control id in the controlId property, and reads that id back
 * by walking up the parent chain. Also converts a Bitmap into a Qt image pixel by pixel.
 */
#include "ui/page_widgets.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>

namespace pelvane::ui {

namespace {

// "&&" in a resource text is a literal ampersand; Qt writes it the same way.
QString resourceText(std::string_view text) { return qText(text); }

template <typename Control, typename... Args>
Control* withId(QWidget* parent, int id, Args&&... args) {
  // Constructor arguments come first and the parent last, matching the Qt widget constructors used
  // here.
  auto* control = new Control(std::forward<Args>(args)..., parent);
  setControlId(control, id);
  return control;
}

}  // namespace

QLabel* makeLabel(QWidget* parent, int id, std::string_view text) {
  // Unlike the other controls, labels also collapse each pair of ampersands into one.
  auto* label = withId<QLabel>(parent, id, QString(resourceText(text)).replace(QStringLiteral("&&"), QStringLiteral("&")));
  return label;
}
QPushButton* makeButton(QWidget* parent, int id, std::string_view text) {
  return withId<QPushButton>(parent, id, resourceText(text));
}
QRadioButton* makeRadio(QWidget* parent, int id, std::string_view text) {
  return withId<QRadioButton>(parent, id, resourceText(text));
}
QCheckBox* makeCheckBox(QWidget* parent, int id, std::string_view text) {
  return withId<QCheckBox>(parent, id, resourceText(text));
}
QComboBox* makeComboBox(QWidget* parent, int id) { return withId<QComboBox>(parent, id); }
QGroupBox* makeGroupBox(QWidget* parent, int id, std::string_view text) {
  return withId<QGroupBox>(parent, id, resourceText(text));
}

QSlider* makeSlider(QWidget* parent, int id, int minimum, int maximum, int tick) {
  auto* slider = withId<QSlider>(parent, id, Qt::Horizontal);
  slider->setRange(minimum, maximum);
  slider->setTickInterval(tick);
  slider->setPageStep(tick);  // Page Up and Down move from tick to tick
  slider->setTickPosition(QSlider::TicksBelow);
  return slider;
}

int controlIdOf(const QWidget* widget) {
  // Unlike the walk in the page help, this one goes up to the top window; it returns 0 when no
  // widget on the way has an id.
  for (; widget; widget = widget->parentWidget()) {
    const QVariant id = widget->property("controlId");
    if (id.isValid()) return id.toInt();
  }
  return 0;
}

QImage toImage(const Bitmap& bitmap) {
  // RGB32 makes every pixel fully opaque; each pixel is split into red, green and blue and packed
  // again.
  QImage image(bitmap.width(), bitmap.height(), QImage::Format_RGB32);
  for (int y = 0; y < bitmap.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < bitmap.width(); ++x) {
      const COLORREF colour = bitmap.pixel(x, y);
      line[x] = qRgb(redOf(colour), greenOf(colour), blueOf(colour));
    }
  }
  return image;
}

}  // namespace pelvane::ui
