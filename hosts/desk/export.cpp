#include "export.h"

#include <QDir>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <memory>

#include "page_image.h"

namespace desk {

namespace {

// The writer's device resolution. Pages are laid out in inches from their own
// resolution; this only sets how finely the picture is placed on them.
constexpr int kPdfResolution = 1200;

QPageSize pageSizeOf(const PageImage& page) {
  const double dpi = layoutDotsPerInch(page);
  return QPageSize(QSizeF(page.image.width() / dpi, page.image.height() / dpi), QPageSize::Inch);
}

QString unreadable(const std::filesystem::path& page) {
  return QStringLiteral("The page %1 cannot be read.").arg(QString::fromStdString(page.filename().string()));
}

}  // namespace

QString pngName(const QString& stem, int index) {
  return QStringLiteral("%1-%2.png").arg(stem).arg(index + 1, 3, 10, QLatin1Char('0'));
}

bool exportPdf(const std::vector<std::filesystem::path>& pages, const QString& file, QString& error) {
  if (pages.empty()) {
    error = QStringLiteral("The document has no pages.");
    return false;
  }
  QPdfWriter writer(file);
  writer.setResolution(kPdfResolution);
  writer.setCreator(QStringLiteral("Pelvane Desk"));
  QPainter painter;
  for (std::size_t i = 0; i < pages.size(); ++i) {
    const std::optional<PageImage> page = loadPage(pages[i]);
    if (!page) {
      error = unreadable(pages[i]);
      return false;
    }
    writer.setPageLayout(QPageLayout(pageSizeOf(*page), QPageLayout::Portrait, QMarginsF()));
    if (i == 0 ? !painter.begin(&writer) : !writer.newPage()) {
      error = QStringLiteral("The file %1 cannot be written.").arg(file);
      return false;
    }
    painter.drawImage(QRect(0, 0, writer.width(), writer.height()), page->image);
  }
  if (!painter.end()) {
    error = QStringLiteral("The file %1 cannot be written.").arg(file);
    return false;
  }
  return true;
}

bool exportPngs(const std::vector<std::filesystem::path>& pages, const QString& folder, const QString& stem,
                QString& error) {
  const QDir directory(folder);
  if (!directory.exists() && !QDir().mkpath(folder)) {
    error = QStringLiteral("The folder %1 cannot be created.").arg(folder);
    return false;
  }
  for (std::size_t i = 0; i < pages.size(); ++i) {
    std::optional<PageImage> page = loadPage(pages[i]);
    if (!page) {
      error = unreadable(pages[i]);
      return false;
    }
    const int dotsPerMetre = static_cast<int>(layoutDotsPerInch(*page) / kInchesPerMetre + 0.5);
    page->image.setDotsPerMeterX(dotsPerMetre);
    page->image.setDotsPerMeterY(dotsPerMetre);
    const QString name = directory.filePath(pngName(stem, static_cast<int>(i)));
    if (!page->image.save(name, "PNG")) {
      error = QStringLiteral("The file %1 cannot be written.").arg(name);
      return false;
    }
  }
  return true;
}

}  // namespace desk
