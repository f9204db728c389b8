#include "pdf_pages.h"

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFMatrix.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <exception>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace desk {

namespace {

constexpr double kPointsPerInch = 72;
constexpr char kLowestVersion[] = "1.5";  // the first that holds JPEG 2000 images
constexpr char kXObjects[] = "/XObject";

std::vector<QPDFPageObjectHelper> pagesOf(QPDF& file) { return QPDFPageDocumentHelper(file).getAllPages(); }

// Adds `object` to the page's resources under a name of its own and returns the name.
std::string addResource(QPDFPageObjectHelper& page, QPDFObjectHandle object, const std::string& prefix) {
  QPDFObjectHandle resources = page.getAttribute("/Resources", true);
  if (!resources.isDictionary()) {
    resources = QPDFObjectHandle::newDictionary();
    page.getObjectHandle().replaceKey("/Resources", resources);
  }
  if (!resources.getKey(kXObjects).isDictionary()) resources.replaceKey(kXObjects, QPDFObjectHandle::newDictionary());
  int suffix = 1;
  const std::string name = resources.getUniqueResourceName(prefix, suffix);
  resources.getKey(kXObjects).replaceKey(name, object);
  return name;
}

}  // namespace

struct PdfPages::Document {
  Document() { out.emptyPDF(); }

  // A file read from `pdf`, which it holds until the document is written: qpdf reads
  // a copied page's images from their own file then.
  QPDF& read(const QByteArray& pdf) {
    bytes.push_back(pdf);
    sources.push_back(std::make_unique<QPDF>());
    QPDF& file = *sources.back();
    // Leptonica's pages leave one object's end unmarked, which qpdf mends; it need not say so.
    file.setSuppressWarnings(true);
    file.processMemoryFile("page", bytes.back().constData(), static_cast<size_t>(bytes.back().size()));
    return file;
  }

  std::vector<QByteArray> bytes;
  std::vector<std::unique_ptr<QPDF>> sources;
  QPDF out;  // after its sources, so it goes first
};

PdfPages::PdfPages() : document_(std::make_unique<Document>()) {}
PdfPages::~PdfPages() = default;

bool PdfPages::addPage(const QByteArray& pdf) {
  try {
    const std::vector<QPDFPageObjectHelper> pages = pagesOf(document_->read(pdf));
    if (pages.size() != 1) return false;
    QPDFPageDocumentHelper(document_->out).addPage(pages.front(), false);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool PdfPages::addPicture(const QByteArray& pdf, const QRect& place, int pageHeight, int dotsPerInch) {
  try {
    std::vector<QPDFPageObjectHelper> pages = pagesOf(document_->read(pdf));
    std::vector<QPDFPageObjectHelper> targets = pagesOf(document_->out);
    if (pages.size() != 1 || targets.empty() || dotsPerInch <= 0) return false;
    const std::map<std::string, QPDFObjectHandle> images = pages.front().getImages();
    if (images.size() != 1) return false;
    QPDFPageObjectHelper& target = targets.back();
    const std::string name = addResource(target, document_->out.copyForeignObject(images.begin()->second), "/Im");
    // An image fills the unit square; the page's own image lies from the page's
    // lower-left corner, a point being 1/72 inch.
    const double scale = kPointsPerInch / dotsPerInch;
    const QPDFMatrix placing(place.width() * scale, 0, 0, place.height() * scale, place.x() * scale,
                             (pageHeight - place.y() - place.height()) * scale);
    target.addPageContents(document_->out.newStream("q " + placing.unparse() + " cm " + name + " Do Q\n"), false);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool PdfPages::overlay(const QByteArray& pdf) {
  try {
    std::vector<QPDFPageObjectHelper> layers = pagesOf(document_->read(pdf));
    std::vector<QPDFPageObjectHelper> targets = pagesOf(document_->out);
    if (layers.size() != targets.size()) return false;
    for (std::size_t i = 0; i < layers.size(); ++i) {
      QPDFPageObjectHelper& target = targets[i];
      const QPDFObjectHandle layer = document_->out.copyForeignObject(layers[i].getFormXObjectForPage());
      const std::string name = addResource(target, layer, "/Fx");
      const QPDFObjectHandle::Rectangle page = target.getMediaBox().getArrayAsRectangle();
      target.addPageContents(document_->out.newStream(target.placeFormXObject(layer, name, page, false, true, true)),
                             false);
    }
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

QByteArray PdfPages::write() {
  try {
    QPDFWriter writer(document_->out);
    writer.setOutputMemory();
    writer.setMinimumPDFVersion(kLowestVersion);
    writer.setDeterministicID(true);
    writer.write();
    const std::shared_ptr<Buffer> written = writer.getBufferSharedPointer();
    return QByteArray(reinterpret_cast<const char*>(written->getBuffer()), static_cast<qsizetype>(written->getSize()));
  } catch (const std::exception&) {
    return {};
  }
}

}  // namespace desk
