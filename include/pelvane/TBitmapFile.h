#pragma once

// TBitmapFile reads a BMP file: Open checks the headers and keeps them (and the
// palette) in memory; the pixels are loaded on demand into a Bitmap the object
// owns. It draws a page's framed 100 x 100 thumbnail, copies a page file while
// loading it, and writes an 8-bit dithered copy of a 24-bit page.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "pelvane/export.h"
#include "pelvane/gdi.h"
#include "pelvane/pelvane.h"

namespace platform {
class File;
}

class PELVANE_EXPORT TBitmapFile {
 public:
  enum ERRORCODE : std::int32_t {
    ERR_NONE = 0,        // opened
    ERR_MEMORY = 1,      // no memory for the header block
    ERR_OPEN = 2,        // the file cannot be opened; also the state of a new object
    ERR_FORMAT = 3,      // not a bitmap, an unknown header, or a header that lies about the file
    ERR_COMPRESSED = 4,  // compressed pixels
    ERR_DEPTH = 5,       // more than 8 bits per pixel and not 24
  };

  // File-open flags, with the framework's values: Open reads with either.
  static constexpr unsigned int modeRead = 0x0000;
  static constexpr unsigned int modeReadWrite = 0x0002;

  // Objects live on the heap of this library, so a host may create and delete them.
  static void* operator new(std::size_t size);
  static void operator delete(void* block) noexcept;

  TBitmapFile();
  virtual ~TBitmapFile();
  TBitmapFile(const TBitmapFile&) = delete;
  TBitmapFile& operator=(const TBitmapFile&) = delete;

  // 1 opened, 0 failed (see GetErrorCode); `error` receives the system error when
  // the file cannot be opened.
  virtual int Open(const char* path, unsigned int flags = modeRead, std::error_code* error = nullptr);

  ERRORCODE GetErrorCode() const { return m_ErrorCode; }
  std::int32_t GetWidth() const;
  std::int32_t GetHeight() const;  // always positive
  int IsUpSideDown() const;        // 1 when the file holds its bottom line first
  std::int32_t GetColorNum() const;
  short GetXrel() const;  // dots per inch, 0 unless opened
  short GetYrel() const;
  std::int32_t GetFileLength() const;
  BITMAPFILEHEADER* GetBITMAPFILEHEADER() { return &m_FileHeader; }
  BITMAPINFO* GetBITMAPINFO() { return m_pBitmapInfo; }
  BITMAPINFOHEADER* GetBITMAPINFOHEADER() { return m_pInfoHeader; }
  RGBQUAD* GetRGBQUAD() { return m_pRGBQuad; }
  std::uint8_t* GetBmpbit() { return m_pBits; }

  // Loads the pixels and hands out the bitmap holding them (empty when it could
  // not be made); null unless opened. Owned by this object.
  Bitmap* CreateCBitmap(DeviceContext* dc, int unused);
  void CreateCBitmap001(DeviceContext* dc);
  int CreateCBitmap002(DeviceContext* dc);
  // The file's colours as a logical palette; null unless opened. Owned by this object.
  LOGPALETTE* CreateLogPalette();
  int IsGrayScale();

  // Thumbnail height in the high 16 bits, width in the low 16 bits; 0 on failure.
  // The pixels are read for it alone and not kept (a bitmap loaded before stays).
  std::int32_t GetThumbNail(DeviceContext* dc, RGBTRIPLE* image, int unused1, int unused2, HostWindow parent);
  // As GetThumbNail, copying the file to `destination` on the way; -1 when cancelled.
  std::int32_t CopyBmpFile(DeviceContext* dc, RGBTRIPLE* image, int unused1, int unused2, const char* destination,
                           HostWindow parent);
  // Writes an 8-bit copy of the opened 24-bit file with a fixed 256-colour palette.
  int Write(DeviceContext* dc, short unused, const char* destination, int unused2);

 protected:
  std::int32_t CreateThumbNail(DeviceContext* dc, RGBTRIPLE* image);
  // Box-average the loaded pixels into the picture area of a ThumbnailImage:
  // picture width and height, left and top margin.
  void ShrinkBW(int width, int height, int left, int top, RGBTRIPLE* image);
  void Shrink16(int width, int height, int left, int top, RGBTRIPLE* image);
  void Shrink256Color(int width, int height, int left, int top, RGBTRIPLE* image);
  void Shrink256gray(int width, int height, int left, int top, RGBTRIPLE* image);
  void ShrinkTrueColor(int width, int height, int left, int top, RGBTRIPLE* image);
  // 1 written, 0 the destination cannot be created; `dc` and `unused` are ignored.
  int WriteToColor256(DeviceContext* dc, const char* destination, int unused);

  bool IsOpened() const { return m_ErrorCode == ERR_NONE; }
  // Bytes per stored pixel line of the opened file (GetBMPBytesPerLine of its depth).
  int BytesPerLine() const;

  // State after a successful Open (every field is checked against the file):
  // - m_FileHeader: the file header as read, except bfSize, which holds the
  //   file's real length; bfOffBits is where the pixel lines start (at most 1078).
  // - m_pBitmapInfo / m_pInfoHeader: the same 1064-byte header block: a 40-byte
  //   information header (a core header has been converted; biSizeImage is 0),
  //   then the palette at m_pRGBQuad (2^bits entries for up to 8 bits).
  //   Width >= 1, height != 0 (negative: top-down), lines of at most 65,535
  //   bytes, and the file holds at least height x BytesPerLine() bytes of pixels.
  // - m_pBits: the loaded pixel lines in file order (null until loaded).
  BITMAPFILEHEADER m_FileHeader{};
  BITMAPINFO* m_pBitmapInfo = nullptr;
  BITMAPINFOHEADER* m_pInfoHeader = nullptr;
  RGBQUAD* m_pRGBQuad = nullptr;
  std::uint8_t* m_pBits = nullptr;
  std::unique_ptr<BITMAPINFO> m_HeaderBlock;
  ERRORCODE m_ErrorCode = ERR_OPEN;
  std::unique_ptr<LOGPALETTE> m_LogPalette;  // made by CreateLogPalette
  std::int32_t m_CoreHeader = 0;             // 1 when the file had a 12-byte core header
  std::unique_ptr<Bitmap> m_Bitmap;          // the loaded pixels
  std::string m_Path;

 private:
  ERRORCODE ReadHeaders(platform::File& file);
  // Makes a new bitmap for the opened geometry and sets m_pBits; false and
  // "create bitmap error" when it cannot be made.
  bool CreateBitmapSection();
  void DropBitmapSection();
  // Bytes of pixels to read: what the file holds past the headers, in whole
  // 4-byte units, and no more than the page's lines.
  std::size_t PixelBytesToLoad() const;
  // Reads the pixels into the bitmap in pieces; `progress` (or null) hears of
  // each piece with the bytes read before it and the total.
  void LoadPixels(platform::File& file, const std::function<void(std::size_t, std::size_t)>& progress);
  // The headers a copy of the file starts with: those read from the file, or
  // plain ones in place of a converted core header.
  std::vector<std::uint8_t> DestinationHeader(const std::vector<std::uint8_t>& sourceHeader) const;
};
