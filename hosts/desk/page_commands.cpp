/*
 * Turns each page command into a replacement of the whole page. `changed` reads the page file,
 * makes a Leptonica picture of it, runs one change on it and hands the result to
 * `Document::replacePage` as BMP bytes. `compress` instead has TBitmapFile write a 256-colour copy
 * beside the page and reads that back. Every path answers an EditResult: changed, unneeded
 * (nothing to do) or failed, with a message. `applyImageOptions` runs the wanted edits one after
 * another, each a replacement of its own.
 */
#include "page_commands.h"

#include <leptonica/allheaders.h>

#include <fstream>
#include <iterator>
#include <memory>

#include "page_cleaning.h"
#include "pelvane/TBitmapFile.h"

namespace desk {

namespace fs = std::filesystem;

namespace {

constexpr int kColourDepth = 24;

QString nameOf(Document& document, int index) { return QString::fromStdString(document.pageName(index)); }

EditResult failed(const QString& message) { return {EditResult::Outcome::Failed, message}; }
EditResult unneeded(const QString& message) { return {EditResult::Outcome::Unneeded, message}; }

// The picture as a whole BMP file: 1-bit, 8-bit gray or palette, or 24-bit.
std::vector<std::uint8_t> bmpOf(Pix* picture) {
  l_uint8* data = nullptr;
  size_t size = 0;
  // Leptonica allocates the buffer; it is copied and then freed with lept_free. An empty vector
  // stands for failure, and `replaced` treats it as one.
  if (pixWriteMemBmp(&data, &size, picture) != 0 || !data) return {};
  std::vector<std::uint8_t> bytes(data, data + size);
  lept_free(data);
  return bytes;
}

EditResult replaced(Document& document, int index, Pix* picture, HostWindow parent, const QString& message) {
  const std::vector<std::uint8_t> bytes = bmpOf(picture);
  if (bytes.empty() || !document.replacePage(index, bytes, parent))
    return failed(QStringLiteral("The page %1 could not be replaced; it is as it was.").arg(nameOf(document, index)));
  return {EditResult::Outcome::Changed, message};
}

// The page through `change`, which answers the new picture, or null with a reason
// and whether that is a failure.
template <typename Change>
EditResult changed(Document& document, int index, HostWindow parent, Change change) {
  const std::optional<PageImage> page = loadPage(document.pagePath(index));
  const PixPtr picture = page ? pixOfPage(*page) : nullptr;
  if (!picture) return failed(QStringLiteral("The page %1 cannot be read.").arg(nameOf(document, index)));
  QString message;
  bool needless = false;
  // The change alone decides whether a null answer is a failure. With `needless` set the outcome
  // is Unneeded; otherwise it is Failed, with the change's message either way.
  const PixPtr result = change(picture.get(), message, needless);
  if (!result) return needless ? unneeded(message) : failed(message);
  // The result gets the source picture's resolution, so the replaced page keeps the dpi read from
  // its file.
  pixSetResolution(result.get(), pixGetXRes(picture.get()), pixGetYRes(picture.get()));
  return replaced(document, index, result.get(), parent, message);
}

// Compress Image for a colour page: the library's 256-colour copy in its place.
EditResult compress(Document& document, int index, HostWindow parent) {
  std::unique_ptr<TBitmapFile> page(new TBitmapFile);
  // A page that cannot be opened, or is not 24-bit, is reported as unneeded, not failed. So
  // Compress Image adds no problem for black-and-white, gray or palette pages.
  if (!page->Open(document.pagePath(index).c_str()) || page->GetBITMAPINFOHEADER()->biBitCount != kColourDepth)
    return unneeded(QStringLiteral("Only colour pages are kept in 256 colours."));
  // The temporary copy lies in the document's folder, named from the page: "p3.bmp" gives
  // ".p3.bmp.256". It is removed on both paths, and any error from the removal is ignored.
  const fs::path reduced = document.folder() / ("." + document.pageName(index) + ".256");
  std::error_code code;
  if (!page->Write(nullptr, 0, reduced.c_str(), 0)) {
    fs::remove(reduced, code);
    return failed(QStringLiteral("The 256-colour page could not be made."));
  }
  std::ifstream in(reduced, std::ios::binary);
  // The whole copy is read as bytes; an empty read counts as a failure below.
  const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
  in.close();
  fs::remove(reduced, code);
  if (bytes.empty() || !document.replacePage(index, bytes, parent))
    return failed(QStringLiteral("The page %1 could not be replaced; it is as it was.").arg(nameOf(document, index)));
  // The page was replaced and has no message to show.
  return {EditResult::Outcome::Changed, {}};
}

}  // namespace

EditResult editPage(Document& document, int index, PageEdit edit, HostWindow parent) {
  switch (edit) {
    case PageEdit::Deskew:
      return changed(document, index, parent, [](Pix* page, QString& message, bool& needless) -> PixPtr {
        std::optional<Straightened> straight = straighten(page, message);
        if (!straight) return nullptr;
        // A Straightened without a picture means the skew found was below kSmallestSkewDegrees.
        // That is reported as unneeded.
        needless = !straight->picture;
        message = needless ? QStringLiteral("The page is straight already.")
                           : QStringLiteral("The page was turned by %1°.").arg(-straight->degrees, 0, 'f', 1);
        return std::move(straight->picture);
      });
    case PageEdit::CleanEdges:
      return changed(document, index, parent, [](Pix* page, QString& message, bool& needless) {
        PixPtr cleaned = cleanEdges(page);
        // Any null from cleanEdges is reported as unneeded, with no failure.
        needless = !cleaned;
        if (needless) message = QStringLiteral("The page has no dark edges to clean.");
        return cleaned;
      });
    case PageEdit::Compress: return compress(document, index, parent);
  }
  // Reached only for a value outside the enum; the default EditResult is Failed with an empty
  // message.
  return {};
}

EditResult cropPage(Document& document, int index, const QRect& area, HostWindow parent) {
  // Cropping never sets `needless`, so every null result from cropTo is a failure carrying
  // cropTo's message.
  return changed(document, index, parent,
                 [&area](Pix* page, QString& message, bool&) { return cropTo(page, area, message); });
}

ImageOptions imageOptionsOfSettings() {
  return {SCAN_GetDeskewFlag() != 0, SCAN_GetTrimEdgeFlag() != 0, SCAN_GetCompressFlag() != 0};
}

QStringList applyImageOptions(Document& document, int index, const ImageOptions& options, HostWindow parent,
                              int& edits) {
  // Dark edges first: their straight borders would otherwise steer the skew found.
  const std::pair<bool, PageEdit> steps[] = {{options.cleanEdges, PageEdit::CleanEdges},
                                             {options.straighten, PageEdit::Deskew},
                                             {options.compress, PageEdit::Compress}};
  QStringList problems;
  // Each step reads the page afresh from its path through `changed` or `compress`. A failed step
  // does not stop the steps after it.
  for (const auto& [wanted, edit] : steps) {
    if (!wanted) continue;
    const EditResult result = editPage(document, index, edit, parent);
    // Only failures are reported; unneeded steps are passed over silently.
    if (result.outcome == EditResult::Outcome::Failed) problems.append(result.message);
    if (result.changed()) ++edits;
  }
  return problems;
}

}  // namespace desk
