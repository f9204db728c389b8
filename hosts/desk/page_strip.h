#pragma once

// The thumbnail strip: one item per page in the document's order. Dragging an item
// asks for the page to move; the strip itself changes only when it is refilled.

#include <QListWidget>

#include "document.h"

namespace desk {

class PageStrip : public QListWidget {
  Q_OBJECT

 public:
  explicit PageStrip(QWidget* parent = nullptr);

  // Shows the document's pages (or none) and selects `current`.
  void fill(Document* document, int current);

 signals:
  void moveRequested(int from, int to);

 protected:
  void dropEvent(QDropEvent* event) override;
};

QImage thumbnailImage(const Thumbnail& thumbnail);

}  // namespace desk
