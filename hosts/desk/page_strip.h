#pragma once

// The thumbnail strip: one item per page in the document's order. Dragging the
// selected items onto another asks for those pages to move to its place; the strip
// itself changes only when it is refilled from the document.

#include <QListWidget>
#include <vector>

#include "document.h"

namespace desk {

class PageStrip : public QListWidget {
  Q_OBJECT

 public:
  explicit PageStrip(QWidget* parent = nullptr);

  // Shows the document's pages (or none), `current` current and `selected` too.
  void fill(Document* document, int current, const std::vector<int>& selected = {});
  std::vector<int> selectedPages() const;

 signals:
  void moveRequested(const std::vector<int>& pages, int onto);

 protected:
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  int pageAt(const QPoint& point) const;
};

QImage thumbnailImage(const Thumbnail& thumbnail);

}  // namespace desk
