#include "page_strip.h"

#include <QDropEvent>
#include <QImage>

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
  setSelectionMode(QAbstractItemView::SingleSelection);
  setFixedWidth(kItemWidth + 24);
}

void PageStrip::fill(Document* document, int current) {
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
}

void PageStrip::dropEvent(QDropEvent* event) {
  const int from = currentRow();
  QListWidgetItem* target = itemAt(event->position().toPoint());
  const int to = target ? row(target) : count() - 1;
  event->setDropAction(Qt::IgnoreAction);
  event->accept();
  if (from >= 0 && to >= 0 && from != to) emit moveRequested(from, to);
}

}  // namespace desk
