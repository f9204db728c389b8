// TBitmapFile: opening and checking a BMP file, its accessors, loading its pixels
// and its palette.

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <span>

#include "bitmap/bmp_geometry.h"
#include "bitmap/misc.h"
#include "bitmap/strings.h"
#include "pelvane/TBitmapFile.h"
#include "platform/file.h"

using namespace pelvane::bitmap;

namespace {

// Spreads a core header's 3-byte palette entries into 4-byte ones (from the last
// entry down, so none is overwritten before it has moved) and rewrites the
// header as a 40-byte one.
void convertCoreHeader(BITMAPINFO& block) {
  BITMAPCOREHEADER core{};
  // The core header is copied out first because the palette move and the header rewrite below
  // overwrite these same bytes in place.
  std::memcpy(&core, &block, sizeof core);
  auto* bytes = reinterpret_cast<std::uint8_t*>(&block);
  if (core.bcBitCount <= 8) {
    // Entry i moves from byte 12 + 3i to byte 40 + 4i, always further on; for 8 bits, entry 255 is
    // read from bytes 777–779 and written at 1060–1063.
    for (int i = (1 << core.bcBitCount) - 1; i >= 0; --i) {
      const std::uint8_t* from = bytes + kCoreHeaderSize + 3 * i;
      block.bmiColors[i] = RGBQUAD{from[0], from[1], from[2], 0};
    }
  }
  // The header is cleared only after the palette has moved, since its 40 bytes cover where the
  // first core entries sat.
  BITMAPINFOHEADER& info = block.bmiHeader;
  info = BITMAPINFOHEADER{};
  info.biSize = kInfoHeaderSize;
  info.biWidth = core.bcWidth;
  info.biHeight = core.bcHeight;
  info.biPlanes = 1;
  info.biBitCount = core.bcBitCount;
}

// What the shared geometry reader says of the headers, as this class reports it;
// it keeps only the depths whose pixels the library stores.
TBitmapFile::ERRORCODE errorOf(const BmpCheck& check) {
  switch (check.fault) {
    case BmpFault::None:
      // A readable header whose depth the library does not store still answers ERR_DEPTH.
      return isStoredDepth(check.geometry.bits) ? TBitmapFile::ERR_NONE : TBitmapFile::ERR_DEPTH;
    case BmpFault::Compressed:
      return TBitmapFile::ERR_COMPRESSED;
    case BmpFault::Depth:
      return TBitmapFile::ERR_DEPTH;
    case BmpFault::NotBmp:
    case BmpFault::Size:
      break;
  }
  return TBitmapFile::ERR_FORMAT;
}

}  // namespace

// calloc gives the object zeroed storage before its constructor runs; a failed allocation throws,
// as operator new must.
void* TBitmapFile::operator new(std::size_t size) {
  void* block = std::calloc(1, size);
  if (!block) throw std::bad_alloc();
  return block;
}

void TBitmapFile::operator delete(void* block) noexcept { std::free(block); }

TBitmapFile::TBitmapFile() = default;

TBitmapFile::~TBitmapFile() = default;

// All header, palette and bitmap state is cleared before opening, so a failed Open keeps nothing
// of an earlier file; the handler turns anything but a file exception into ERR_MEMORY.
int TBitmapFile::Open(const char* path, unsigned int flags, std::error_code* error) try {
  m_Path = path ? path : "";
  m_HeaderBlock.reset();
  m_pBitmapInfo = nullptr;
  m_pInfoHeader = nullptr;
  m_pRGBQuad = nullptr;
  m_CoreHeader = 0;
  m_LogPalette.reset();
  DropBitmapSection();

  platform::File file;
  const auto mode = (flags & modeReadWrite) != 0 ? platform::File::Mode::ReadWrite : platform::File::Mode::Read;
  if (!path || !file.open(m_Path, mode)) {
    // A null path is reported as EINVAL; otherwise the errno of the failed open.
    if (error) *error = std::error_code(path ? errno : EINVAL, std::generic_category());
    m_ErrorCode = ERR_OPEN;
    return 0;
  }
  m_ErrorCode = ReadHeaders(file);
  return m_ErrorCode == ERR_NONE ? 1 : 0;
} catch (...) {
  rethrowFileErrors();
  m_ErrorCode = ERR_MEMORY;
  return 0;
}

TBitmapFile::ERRORCODE TBitmapFile::ReadHeaders(platform::File& file) {
  const std::uint64_t length = file.size();
  std::array<std::uint8_t, kGeometryHeadBytes> head{};
  const std::size_t headBytes = file.read(head.data(), head.size());
  // The file header is copied even from a short read, whose missing bytes stay zero from `head`.
  std::memcpy(&m_FileHeader, head.data(), sizeof m_FileHeader);
  const BmpCheck check = readPageGeometry(std::span(head.data(), headBytes), length);
  if (const ERRORCODE refused = errorOf(check); refused != ERR_NONE) return refused;
  // The header's stated size is replaced by the real length, cut to 32 bits, and later sizes use
  // it.
  m_FileHeader.bfSize = static_cast<std::uint32_t>(length);

  m_HeaderBlock.reset(new (std::nothrow) BITMAPINFO{});
  if (!m_HeaderBlock) return ERR_MEMORY;
  // Bytes from the end of the file header to the pixels: the info header and palette, e.g. 1078 −
  // 14 = 1064 for 40 + 256 × 4.
  const std::size_t headerBytes = check.geometry.pixelOffset - kFileHeaderSize;
  file.seek(kFileHeaderSize, platform::File::Seek::Begin);
  if (file.read(m_HeaderBlock.get(), headerBytes) != headerBytes) return ERR_FORMAT;
  if (check.geometry.oldHeader()) {
    convertCoreHeader(*m_HeaderBlock);
    m_CoreHeader = 1;
  }
  m_HeaderBlock->bmiHeader.biSizeImage = 0;

  m_pBitmapInfo = m_HeaderBlock.get();
  m_pInfoHeader = &m_HeaderBlock->bmiHeader;
  m_pRGBQuad = m_HeaderBlock->bmiColors;
  return ERR_NONE;
}

std::int32_t TBitmapFile::GetWidth() const { return IsOpened() ? m_pInfoHeader->biWidth : 0; }

// The height is reported as positive; its sign survives only in IsUpSideDown, where positive means
// bottom-up lines.
std::int32_t TBitmapFile::GetHeight() const { return IsOpened() ? std::abs(m_pInfoHeader->biHeight) : 0; }

int TBitmapFile::IsUpSideDown() const { return IsOpened() && m_pInfoHeader->biHeight > 0 ? 1 : 0; }

std::int32_t TBitmapFile::GetColorNum() const { return IsOpened() ? std::int32_t{1} << m_pInfoHeader->biBitCount : 0; }

namespace {

// Pixels per metre times 0.0254, in 64 bits so the product cannot overflow and truncated: 11811
// gives 2999994 / 10000 = 299.
short dotsPerInch(std::int32_t pixelsPerMetre) {
  return static_cast<short>(static_cast<std::int64_t>(pixelsPerMetre) * 254 / 10000);
}

}  // namespace

short TBitmapFile::GetXrel() const { return IsOpened() ? dotsPerInch(m_pInfoHeader->biXPelsPerMeter) : 0; }

short TBitmapFile::GetYrel() const { return IsOpened() ? dotsPerInch(m_pInfoHeader->biYPelsPerMeter) : 0; }

// The real file length set by ReadHeaders, not the value in the file.
std::int32_t TBitmapFile::GetFileLength() const { return static_cast<std::int32_t>(m_FileHeader.bfSize); }

int TBitmapFile::BytesPerLine() const {
  return IsOpened() ? GetBMPBytesPerLine(m_pInfoHeader->biBitCount, m_pInfoHeader->biWidth) : 0;
}

bool TBitmapFile::CreateBitmapSection() {
  m_Bitmap = std::make_unique<Bitmap>();
  m_pBits = nullptr;
  if (!m_Bitmap->create(*m_pBitmapInfo)) {
    showBitmapMessage(kCreateBitmapError);
    return false;
  }
  m_pBits = m_Bitmap->bits();
  return true;
}

void TBitmapFile::DropBitmapSection() {
  m_Bitmap.reset();
  m_pBits = nullptr;
}

std::size_t TBitmapFile::PixelBytesToLoad() const {
  // Bytes after the pixel offset, rounded down to whole 4-byte units, limit the load for a short
  // file: 100 lines of 12 bytes ask 1200, but 1150 bytes present give 1148.
  const std::size_t inFile = (m_FileHeader.bfSize - m_FileHeader.bfOffBits) / 4 * 4;
  return std::min(static_cast<std::size_t>(GetHeight()) * static_cast<std::size_t>(BytesPerLine()), inFile);
}

void TBitmapFile::LoadPixels(platform::File& file, const std::function<void(std::size_t, std::size_t)>& progress) {
  const std::size_t total = PixelBytesToLoad();
  file.seek(m_FileHeader.bfOffBits, platform::File::Seek::Begin);
  for (std::size_t done = 0; done < total;) {
    const std::size_t piece = std::min(total - done, kPixelPieceSize);
    file.readExactly(m_pBits + done, piece);
    // The progress callback gets the bytes done before this piece and the total.
    if (progress) progress(done, total);
    done += piece;
  }
}

void TBitmapFile::CreateCBitmap001(DeviceContext* /*dc*/) try {
  if (!IsOpened() || !CreateBitmapSection()) return;
  platform::File file;
  // The file is opened again by path; if that fails, the section stays with its pixels unloaded.
  if (file.open(m_Path, platform::File::Mode::Read)) LoadPixels(file, nullptr);
} catch (...) {
  // A file exception passes on with the section kept; anything else drops it.
  rethrowFileErrors();
  DropBitmapSection();
}

Bitmap* TBitmapFile::CreateCBitmap(DeviceContext* dc, int /*unused*/) try {
  if (!IsOpened()) return nullptr;
  DropBitmapSection();
  CreateCBitmap001(dc);
  return m_Bitmap.get();
} catch (...) {
  rethrowFileErrors();
  DropBitmapSection();
  return nullptr;
}

int TBitmapFile::CreateCBitmap002(DeviceContext* /*dc*/) { return 0; }

LOGPALETTE* TBitmapFile::CreateLogPalette() {
  if (!IsOpened()) return nullptr;
  m_LogPalette.reset(new (std::nothrow) LOGPALETTE{});
  if (!m_LogPalette) return nullptr;
  const int bits = m_pInfoHeader->biBitCount;
  // 2, 16 or 256 entries for depths up to 8 bits, none for 24; each call replaces the previous
  // palette.
  const int entries = bits <= 8 ? 1 << bits : 0;
  m_LogPalette->palVersion = kPaletteVersion;
  m_LogPalette->palNumEntries = static_cast<std::uint16_t>(entries);
  for (int i = 0; i < entries; ++i) {
    const RGBQUAD& q = m_pRGBQuad[i];
    // The quad's reserved byte becomes the entry's flags.
    m_LogPalette->palPalEntry[i] = PALETTEENTRY{q.rgbRed, q.rgbGreen, q.rgbBlue, q.rgbReserved};
  }
  return m_LogPalette.get();
}

int TBitmapFile::IsGrayScale() {
  // Only 256-colour files can be gray; the check rebuilds the log palette as a side effect.
  if (GetColorNum() != 256) return 0;
  const LOGPALETTE* palette = CreateLogPalette();
  if (!palette) return 0;
  // Gray means every entry has equal red, green and blue, in any order; the entries need not form
  // a ramp.
  const bool gray = std::all_of(palette->palPalEntry, palette->palPalEntry + palette->palNumEntries,
                                [](const PALETTEENTRY& e) { return e.peRed == e.peGreen && e.peGreen == e.peBlue; });
  return gray ? 1 : 0;
}
