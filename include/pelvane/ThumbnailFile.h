#pragma once

// The thumbnail file of a document: a headerless sequence of fixed-length
// records, one per page file, each holding the page's name, a type the host
// chooses, and the page's framed 100 x 100 thumbnail. Every operation opens the
// file exclusively, does its work and closes it again; an edit writes the new
// version beside the file and renames it into place, so the file is whole, old
// or new, whatever stops the edit.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "pelvane/export.h"
#include "pelvane/pelvane.h"

inline constexpr int kThumbnailSide = 100;
inline constexpr int kThumbnailPixels = kThumbnailSide * kThumbnailSide;

#pragma pack(push, 1)
struct Tagthumbanilrec {
  char name[254];            // page file name without folder, zero-ended, zero-filled
  std::uint16_t imageType;   // the host's number, stored as given
  std::uint16_t width;       // thumbnail picture width in pixels
  std::uint16_t height;      // thumbnail picture height in pixels
  RGBTRIPLE image[kThumbnailPixels];  // 100 x 100, top row first
};
#pragma pack(pop)
static_assert(sizeof(Tagthumbanilrec) == 30260);

class PELVANE_EXPORT ThumbnailFile {
 public:
  enum ErrorState : std::int32_t {
    OPENED = 0,
    NO_MEMORY = 1,
    CANNOT_OPEN = 2,
    BAD_LENGTH = 3,  // not a multiple of the record length, or more than kMostRecords
    NOT_DOC = 4,     // the folder path given to OpenFromDoc does not end in "dc"
  };
  static constexpr std::int32_t kRecordLength = sizeof(Tagthumbanilrec);
  // The most records a file may hold: a longer file is refused like one whose
  // length is no whole number of records.
  static constexpr std::int32_t kMostRecords = 1 << 20;

  static void* operator new(std::size_t size);
  static void operator delete(void* block) noexcept;

  ThumbnailFile();
  ~ThumbnailFile();
  ThumbnailFile(const ThumbnailFile&) = delete;
  ThumbnailFile& operator=(const ThumbnailFile&) = delete;

  int Open(const char* path);
  int OpenFromDoc(const char* folder);
  int CreateNewThumbnail(const char* path);
  int CreateNewThumbnailFromDoc(const char* folder);
  std::int32_t GetErrorCode() const { return m_ErrorState; }

  std::int32_t GetRecordCount();  // -1 when the file cannot be opened
  std::int32_t GetRecordLength() const { return kRecordLength; }
  void GetThumbnailName(char* out) const;  // `out` must hold the path and its zero

  int GetRecord(std::int32_t index, Tagthumbanilrec* record);
  int WriteRecord(std::int32_t index, const Tagthumbanilrec* record);
  int WriteRecord(std::int32_t index, const char* name, std::uint16_t width, std::uint16_t height,
                  const RGBTRIPLE* image, std::int32_t type);
  int AppendRecord(const Tagthumbanilrec* record);
  int AppendRecord(const char* name, std::uint16_t width, std::uint16_t height, const RGBTRIPLE* image,
                   std::int32_t type);

  // Queries answered from the cached record; they need a successful Open.
  int GetImageName(std::int32_t index, char* out);  // `out` holds at most 254 bytes
  std::uint16_t GetImageType(std::int32_t index);
  std::uint16_t GetImageWidth(std::int32_t index);
  std::uint16_t GetImageHeight(std::int32_t index);
  // Valid until the next operation that changes the cached record.
  RGBTRIPLE* GetImageData(std::int32_t index);
  int CopyImageData(std::int32_t index, RGBTRIPLE* image);

  // Types: 0 quarter turn clockwise, 1 counter-clockwise, 2 half turn,
  // 3 mirror left to right, 4 flip top to bottom. `image` (or null) receives the result.
  int RotateThumbnail(std::int32_t index, RGBTRIPLE* image, int type);
  int InvertThumbnail(std::int32_t index, RGBTRIPLE* image);
  int ConvertThumbnail(std::int32_t index, RGBTRIPLE* image, int how);
  int SortThumbnail(int how);

  int RecordSwap(std::int32_t from, std::int32_t to);  // moves `from` to position `to`
  int RenameRecord(std::int32_t index, const char* name);
  int DeleteRecord(std::int32_t index);
  int DeleteLastRecord();
  int AppendRecordFromOther(const char* other, std::int32_t index);
  int MoveRecordFromOther(const char* other, std::int32_t index);
  std::int32_t SearchByName(const char* name);  // -1 when no record has it

 protected:
  // Reads a record into the record buffer and remembers its index.
  int GetRecord(std::int32_t index);

 private:
  const Tagthumbanilrec* CachedRecord(std::int32_t index);
  void ForgetCacheOf(std::int32_t index);

  std::string m_Path;
  std::unique_ptr<Tagthumbanilrec> m_Record;  // the record buffer, made by Open
  std::int32_t m_ErrorState = CANNOT_OPEN;
  std::int32_t m_CachedIndex = -1;
};
