/*
 * Turns a picture Leptonica can read into numbered BMP files for the document. bmpPagesOf reads
 * each page of a TIFF with pixaReadMultipageTiff, or any other picture as a single page with
 * pixRead. It passes each page through pagePicture, which strips alpha and brings depths 16, 2 and
 * 4 down to 8. writeBmp then writes the page as stem-N.bmp. If any page fails, every file written
 * so far is removed, so the caller gets all pages or none, with the error set.
 */
#include "picture_import.h"

#include <leptonica/allheaders.h>

#include <QObject>
#include <fstream>

#include "leptonica_page.h"

namespace desk {

namespace fs = std::filesystem;

namespace {

struct PixaDeleter {
  void operator()(PIXA* pages) const { pixaDestroy(&pages); }
};

// A picture as a BMP page holds it: no alpha, at most 8 bits a channel.
PixPtr pagePicture(Pix* picture) {
  // pixClone adds a reference instead of copying, so each reset drops only that reference. A
  // conversion that fails leaves page null, which the next checks test before reading the depth.
  PixPtr page(pixClone(picture));
  if (pixGetDepth(page.get()) == 32 && pixGetSpp(page.get()) == 4) page.reset(pixRemoveAlpha(page.get()));
  // A 16-bit page keeps its most significant byte of each sample.
  if (page && pixGetDepth(page.get()) == 16) page.reset(pixConvert16To8(page.get(), L_MS_BYTE));
  // 2- and 4-bit pages with a colormap keep their palette; only gray ones at those depths go to 8
  // bits.
  if (page && (pixGetDepth(page.get()) == 2 || pixGetDepth(page.get()) == 4) && !pixGetColormap(page.get()))
    page.reset(pixConvertTo8(page.get(), FALSE));
  return page;
}

bool writeBmp(Pix* page, const fs::path& file) { return pixWrite(file.c_str(), page, IFF_BMP) == 0; }

}  // namespace

// Only the two-byte signature is checked; a file shorter than that fails the read and is not a
// BMP.
bool isBmp(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  char magic[2] = {};
  return in.read(magic, 2) && magic[0] == 'B' && magic[1] == 'M';
}

std::vector<fs::path> bmpPagesOf(const fs::path& picture, const fs::path& folder, const std::string& stem,
                                 QString& error) {
  setMsgSeverity(L_SEVERITY_NONE);
  l_int32 format = IFF_UNKNOWN;
  // Only the TIFF formats go to the multipage reader; if it yields nothing, pixRead below tries
  // the file as one page.
  findFileFormat(picture.c_str(), &format);
  std::unique_ptr<PIXA, PixaDeleter> pages(format == IFF_TIFF || format == IFF_TIFF_G4 || format == IFF_TIFF_G3 ||
                                                   format == IFF_TIFF_LZW || format == IFF_TIFF_ZIP ||
                                                   format == IFF_TIFF_PACKBITS || format == IFF_TIFF_RLE ||
                                                   format == IFF_TIFF_JPEG
                                               ? pixaReadMultipageTiff(picture.c_str())
                                               : nullptr);
  if (!pages) {
    PIX* single = pixRead(picture.c_str());
    if (single) {
      pages.reset(pixaCreate(1));
      // L_INSERT hands the page to the array, whose deleter frees it.
      pixaAddPix(pages.get(), single, L_INSERT);
    }
  }
  std::vector<fs::path> files;
  // An unreadable picture gives count 0, so files stays empty and the error is set below.
  const l_int32 count = pages ? pixaGetCount(pages.get()) : 0;
  for (l_int32 i = 0; i < count; ++i) {
    const PixPtr read(pixaGetPix(pages.get(), i, L_CLONE));
    const PixPtr page = pagePicture(read.get());
    // For stem "scan", index 0 gives folder/scan-1.bmp.
    const fs::path file = folder / (stem + "-" + std::to_string(i + 1) + ".bmp");
    if (!page || !writeBmp(page.get(), file)) {
      std::error_code code;
      for (const fs::path& written : files) fs::remove(written, code);
      // The page that failed may have been partly written, so it is removed too.
      fs::remove(file, code);
      files.clear();
      break;
    }
    files.push_back(file);
  }
  if (files.empty())
    error = QObject::tr("%1 is not a picture this program can read (BMP, PNG, JPEG, TIFF).")
                .arg(QString::fromStdString(picture.string()));
  return files;
}

QString importFilter() {
  return QObject::tr("Pictures (*.bmp *.png *.jpg *.jpeg *.tif *.tiff *.BMP *.PNG *.JPG *.JPEG *.TIF *.TIFF)");
}

}  // namespace desk
