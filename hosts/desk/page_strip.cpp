#include "page_strip.h"

#include <QDropEvent>
#include <QImage>
#include <algorithm>

namespace desk {

namespace {

constexpr int kItemWidth = 120;
constexpr int kItemHeight = 124;  // the thumbnail and a line of text

}  // namespace

QImage thumbnailImage(const Thumbnail& thumbnail) {
  QImage image(kThumbnailSide, kThumbnailSide, QImage::Format_RGB888);
  for (int y = 0; y < kThumbnailSide; ++y) {
    uchar* row = image.scanLine(y);
    for (int x = 0; x < kThumbnailSide; ++x) {
      const RGBTRIPLE& pixel = thumbnail.image[static_cast<std::size_t>(y * kThumbnailSide + x)];
      row[3 * x] = pixel.rgbtRed;
      row[3 * x + 1] = pixel.rgbtGreen;
      row[3 * x + 2] = pixel.rgbtBlue;
    }
  }
  return image;
}

PageStrip::PageStrip(QWidget* parent) : QListWidget(parent) {
  setViewMode(QListView::IconMode);
  setFlow(QListView::TopToBottom);
  setWrapping(false);
  setMovement(QListView::Snap);
  setResizeMode(QListView::Adjust);
  setIconSize(QSize(kThumbnailSide, kThumbnailSide));
  setGridSize(QSize(kItemWidth, kItemHeight));
  setDragDropMode(QAbstractItemView::InternalMove);
  setDefaultDropAction(Qt::MoveAction);
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  setFixedWidth(kItemWidth + 24);
}

void PageStrip::fill(Document* document, int current, const std::vector<int>& selected) {
  const QSignalBlocker quiet(this);
  clear();
  const int count = document ? document->pageCount() : 0;
  for (int i = 0; i < count; ++i) {
    const std::optional<Thumbnail> thumbnail = document->thumbnail(i);
    auto* item = new QListWidgetItem(QStringLiteral("%1").arg(i + 1), this);
    if (thumbnail) item->setIcon(QIcon(QPixmap::fromImage(thumbnailImage(*thumbnail))));
    item->setToolTip(QString::fromStdString(document->pageName(i)));
  }
  if (count > 0) setCurrentRow(std::clamp(current, 0, count - 1));
  for (int index : selected)
    if (QListWidgetItem* page = item(index)) page->setSelected(true);
}

std::vector<int> PageStrip::selectedPages() const {
  std::vector<int> pages;
  for (const QModelIndex& index : selectionModel()->selectedIndexes()) pages.push_back(index.row());
  if (pages.empty() && currentRow() >= 0) pages.push_back(currentRow());
  std::sort(pages.begin(), pages.end());
  return pages;
}

// Only the strip's own pages are dropped here, onto a page or beside the pages.
// An item takes no drop of its own, so the view's usual handling would refuse a
// drop onto one.
void PageStrip::dragEnterEvent(QDragEnterEvent* event) {
  if (event->source() != this) return event->ignore();
  event->setDropAction(Qt::MoveAction);
  event->accept();
}

void PageStrip::dragMoveEvent(QDragMoveEvent* event) {
  QAbstractItemView::dragMoveEvent(event);  // scrolls near the edges
  if (event->source() != this) return event->ignore();
  event->setDropAction(Qt::MoveAction);
  event->accept();
}

// The page a drop lands on: the one under it, else the nearest end of the strip.
int PageStrip::pageAt(const QPoint& point) const {
  if (QListWidgetItem* target = itemAt(point)) return row(target);
  if (count() == 0) return -1;
  return point.y() < visualItemRect(item(0)).top() ? 0 : count() - 1;
}

void PageStrip::dropEvent(QDropEvent* event) {
  const std::vector<int> pages = selectedPages();
  const int onto = pageAt(event->position().toPoint());
  // The strip is refilled from the document; the view must not move its items.
  event->setDropAction(Qt::IgnoreAction);
  event->accept();
  if (!pages.empty() && onto >= 0) emit moveRequested(pages, onto);
}

}  // namespace desk
