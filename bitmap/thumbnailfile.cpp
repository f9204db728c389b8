// ThumbnailFile: the document's file of thumbnail records, and the two free
// functions that work on one by name.

#include "pelvane/ThumbnailFile.h"

#include <sys/file.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <new>
#include <optional>
#include <vector>

#include "bitmap/misc.h"
#include "bitmap/strings.h"
#include "platform/file.h"
#include "platform/replacement_file.h"

using namespace pelvane::bitmap;

namespace {

// Keeps a path to a file of fixed-length thumbnail records and works on that file through it.
// Every operation reopens the file by path with an exclusive non-blocking lock and checks that its
// length is a whole number of records within kMostRecords. Changes write a complete new version
// through ReplacementFile, built from pieces of the old file plus new records. One record is
// cached in m_Record under m_CachedIndex, and any change that could outdate it resets that index.
// DoThumbNailRecordSwap and DoRotateThumbnail open a temporary ThumbnailFile by path.
constexpr std::size_t kNameLimit = sizeof(Tagthumbanilrec::name) - 1;

// Case-blind, byte by byte through tolower; strings of different length never match.
bool sameLetters(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
  });
}

// True when the last two characters match pair in any case; a path shorter than two never matches.
bool endsWithPair(std::string_view path, std::string_view pair) {
  return path.size() >= 2 && sameLetters(path.substr(path.size() - 2), pair);
}

// Callers make sure path has two or more characters, as the last two are overwritten: a path
// ending in dc becomes one ending in tl.
std::string withPairReplaced(std::string_view path, std::string_view pair) {
  std::string replaced(path);
  replaced.replace(replaced.size() - 2, 2, pair);
  return replaced;
}

// True while `path` still names the file open as `file`: a record move replaces
// the file, and a holder of the old one must not work on what is no longer there.
bool stillNamedBy(platform::File& file, const std::string& path) {
  // Same device and inode numbers mean the same file; a failed fstat or stat counts as no.
  struct stat open {};
  struct stat named {};
  return ::fstat(file.descriptor(), &open) == 0 && ::stat(path.c_str(), &named) == 0 && open.st_dev == named.st_dev &&
         open.st_ino == named.st_ino;
}

// The file opened with exclusive access: another holder makes it fail.
std::optional<platform::File> openExclusive(const std::string& path, platform::File::Mode mode) {
  platform::File file;
  // The lock does not wait, so a busy file fails at once. The name is checked after locking
  // because a new version may have been renamed into place while the lock was being taken.
  if (!file.open(path, mode) || ::flock(file.descriptor(), LOCK_EX | LOCK_NB) != 0 || !stillNamedBy(file, path)) {
    return std::nullopt;
  }
  return file;
}

// The number of whole records in a file of `length` bytes; nothing when the
// length is not a whole number of records or passes the bound.
std::optional<std::int32_t> wholeRecordCount(std::uint64_t length) {
  // A length of two and a half records is refused, while a length of zero gives a count of zero.
  if (length % ThumbnailFile::kRecordLength != 0) return std::nullopt;
  const std::uint64_t count = length / ThumbnailFile::kRecordLength;
  if (count > static_cast<std::uint64_t>(ThumbnailFile::kMostRecords)) return std::nullopt;
  return static_cast<std::int32_t>(count);
}

constexpr std::uint64_t offsetOf(std::int32_t index) {
  return static_cast<std::uint64_t>(index) * ThumbnailFile::kRecordLength;
}

// A thumbnail file open with exclusive access, and its record count: only a file
// of whole records within the bound is worked on.
struct Records {
  platform::File file;
  std::int32_t count = 0;
  bool has(std::int32_t index) const { return index >= 0 && index < count; }
};

// Fails when the file cannot be locked or its length is refused; otherwise the returned Records
// carries the open file and its count.
std::optional<Records> openRecords(const std::string& path, platform::File::Mode mode) {
  auto file = openExclusive(path, mode);
  if (!file) return std::nullopt;
  const auto count = wholeRecordCount(file->size());
  if (!count) return std::nullopt;
  return Records{std::move(*file), *count};
}

// Callers check the index with Records::has first; readExactly reads one whole record.
void readRecord(platform::File& file, std::int32_t index, Tagthumbanilrec& record) {
  file.seek(static_cast<std::int64_t>(offsetOf(index)), platform::File::Seek::Begin);
  file.readExactly(&record, sizeof record);
}

// The name field: at most 253 characters, zero-ended and zero-filled.
void setName(Tagthumbanilrec& record, const char* name) {
  std::memset(record.name, 0, sizeof record.name);
  // strnlen caps the copy at kNameLimit, so a longer name is cut and the last byte of the field
  // stays zero.
  std::memcpy(record.name, name, strnlen(name, kNameLimit));
}

// Stops at the first zero or at kNameLimit, so a field without an ending zero still gives a
// bounded name.
std::string_view nameOf(const Tagthumbanilrec& record) { return {record.name, strnlen(record.name, kNameLimit)}; }

// A zero-filled record, or null when memory runs out, since nothrow new reports failure by null.
std::unique_ptr<Tagthumbanilrec> blankRecord() { return std::unique_ptr<Tagthumbanilrec>(new (std::nothrow) Tagthumbanilrec{}); }

// A piece of a new version of the file: `count` records of the old version from
// `first` on, or one new record.
struct Piece {
  std::int32_t first = 0;
  std::int32_t count = 0;
  const Tagthumbanilrec* record = nullptr;
};

// Records first to end - 1; first == end gives an empty piece that writeVersion skips.
Piece oldRecords(std::int32_t first, std::int32_t end) { return Piece{first, end - first, nullptr}; }
Piece newRecord(const Tagthumbanilrec& record) { return Piece{0, 0, &record}; }

// Writes a new version of the file made of `pieces` and puts it in the old one's
// place with one rename, so at every moment the file is whole, old or new; a
// kill, a full disk or a size limit leaves the old one. The old version stays
// open and locked until the new one is in place.
bool writeVersion(Records& old, const std::string& path, std::initializer_list<Piece> pieces) {
  auto buffer = blankRecord();
  platform::ReplacementFile next(path);
  if (!buffer || !next.open()) return false;
  // The buffer record lends its bytes to the copier as copy space.
  platform::ByteCopier copier(old.file, next.file(), reinterpret_cast<std::uint8_t*>(buffer.get()), sizeof *buffer);
  // Pieces may be in any order, so appending, deleting, replacing and moving records all go
  // through here.
  for (const Piece& piece : pieces) {
    if (piece.record) {
      next.file().write(piece.record, sizeof *piece.record);
    } else if (piece.count > 0) {
      // Each old piece seeks first, because pieces come from anywhere in the old file, as in a
      // record move.
      old.file.seek(static_cast<std::int64_t>(offsetOf(piece.first)), platform::File::Seek::Begin);
      if (!copier.copy(offsetOf(piece.count))) return false;
    }
  }
  return next.commit();
}

std::unique_ptr<Tagthumbanilrec> recordFrom(const char* name, std::uint16_t width, std::uint16_t height,
                                            const RGBTRIPLE* image, std::int32_t type) {
  // A null name or image gives null; the image is copied as a whole record image, whatever width
  // and height say.
  if (!name || !image) return nullptr;
  auto record = blankRecord();
  if (!record) return nullptr;
  setName(*record, name);
  record->imageType = static_cast<std::uint16_t>(type);
  record->width = width;
  record->height = height;
  std::memcpy(record->image, image, sizeof record->image);
  return record;
}

// A new version of the file with record `index` replaced by `record`.
bool replaceRecord(Records& old, const std::string& path, std::int32_t index, const Tagthumbanilrec& record) {
  // For index 2 in a file of 5 records: records 0 and 1, the new record, then records 3 and 4.
  return writeVersion(old, path, {oldRecords(0, index), newRecord(record), oldRecords(index + 1, old.count)});
}

// Where picture pixel (row, column) of a picture `width` wide lies in a ThumbnailImage.
int thumbnailIndex(int width, int row, int column) {
  // The same layout as the pixel loop of DoCreateThumbNailFromDC: kThumbnailTop rows down and
  // thumbnailLeft(width) columns in.
  return (kThumbnailTop + row) * kThumbnailSide + thumbnailLeft(width) + column;
}

}  // namespace

// Memory comes from calloc, so a new ThumbnailFile's bytes start at zero; failure throws bad_alloc
// as plain new would.
void* ThumbnailFile::operator new(std::size_t size) {
  void* block = std::calloc(1, size);
  if (!block) throw std::bad_alloc();
  return block;
}

void ThumbnailFile::operator delete(void* block) noexcept { std::free(block); }

ThumbnailFile::ThumbnailFile() = default;

ThumbnailFile::~ThumbnailFile() = default;

// Returns 1 and sets OPENED when the file locks, holds whole records and the cache record is
// allocated. Otherwise it returns 0 with CANNOT_OPEN, BAD_LENGTH or NO_MEMORY. The file is not
// kept open; later calls reopen it by m_Path.
int ThumbnailFile::Open(const char* path) try {
  m_Path = path ? path : "";
  m_CachedIndex = -1;
  // A path without the tl ending only shows a message; opening still goes ahead.
  if (!endsWithPair(m_Path, "tl")) showBitmapMessage(kThumbnailOpenError);
  auto file = openExclusive(m_Path, platform::File::Mode::Read);
  if (!file) {
    m_ErrorState = CANNOT_OPEN;
    return 0;
  }
  if (!wholeRecordCount(file->size())) {
    m_ErrorState = BAD_LENGTH;
    return 0;
  }
  m_Record = blankRecord();
  if (!m_Record) {
    m_ErrorState = NO_MEMORY;
    return 0;
  }
  m_ErrorState = OPENED;
  return 1;
} catch (...) {
  // Any exception that rethrowFileErrors does not throw on ends here as NO_MEMORY and 0.
  rethrowFileErrors();
  m_ErrorState = NO_MEMORY;
  return 0;
}

int ThumbnailFile::OpenFromDoc(const char* folder) try {
  const std::string_view path = folder ? folder : "";
  // Only a path ending in dc is taken; its last two letters become tl to name the thumbnail file.
  if (!endsWithPair(path, "dc")) {
    m_ErrorState = NOT_DOC;
    return 0;
  }
  return Open(withPairReplaced(path, "tl").c_str());
} catch (...) {
  rethrowFileErrors();
  m_ErrorState = NO_MEMORY;
  return 0;
}

int ThumbnailFile::CreateNewThumbnail(const char* path) try {
  m_Path = path ? path : "";
  std::error_code error;
  // An error from exists counts as absent, so the file is opened with Create.
  const bool exists = std::filesystem::exists(m_Path, error);
  auto file = openExclusive(m_Path, exists ? platform::File::Mode::ReadWrite : platform::File::Mode::Create);
  if (!file) {
    m_ErrorState = CANNOT_OPEN;
    return 0;
  }
  // Existing records are dropped by truncating to zero; Open then checks the file and makes the
  // cache record as usual.
  file->setSize(0);
  file->close();
  return Open(m_Path.c_str());
} catch (...) {
  rethrowFileErrors();
  m_ErrorState = NO_MEMORY;
  return 0;
}

int ThumbnailFile::CreateNewThumbnailFromDoc(const char* folder) try {
  const std::string_view path = folder ? folder : "";
  if (!endsWithPair(path, "dc")) {
    showBitmapMessage(kCreateFromDocError);
    // A path without dc shows a message, but when it has two characters or more those are still
    // replaced by tl.
    if (path.size() < 2) return 0;
  }
  return CreateNewThumbnail(withPairReplaced(path, "tl").c_str());
} catch (...) {
  rethrowFileErrors();
  m_ErrorState = NO_MEMORY;
  return 0;
}

std::int32_t ThumbnailFile::GetRecordCount() try {
  // Whole records are counted even in a file refused for a partial one.
  auto file = openExclusive(m_Path, platform::File::Mode::Read);
  if (!file) return -1;
  // Two and a half records' worth counts as 2. The result is -1 when the file cannot be locked or
  // holds more than kMostRecords.
  const auto count = wholeRecordCount(file->size() / kRecordLength * kRecordLength);
  return count ? *count : -1;
} catch (...) {
  rethrowFileErrors();
  return -1;
}

void ThumbnailFile::GetThumbnailName(char* out) const {
  // out must have room for the whole path and its ending zero.
  if (out) std::memcpy(out, m_Path.c_str(), m_Path.size() + 1);
}

int ThumbnailFile::GetRecord(std::int32_t index, Tagthumbanilrec* record) try {
  if (!record) return 0;
  auto records = openRecords(m_Path, platform::File::Mode::Read);
  // An index outside 0 to count - 1, or a file that cannot be opened, gives 0 and leaves record
  // untouched.
  if (!records || !records->has(index)) return 0;
  readRecord(records->file, index, *record);
  return 1;
} catch (...) {
  rethrowFileErrors();
  return 0;
}

int ThumbnailFile::GetRecord(std::int32_t index) {
  if (!m_Record) return 0;
  // Marked empty before reading, so a failed read cannot leave the index naming half-read data.
  m_CachedIndex = -1;
  if (!GetRecord(index, m_Record.get())) return 0;
  m_CachedIndex = index;
  return 1;
}

int ThumbnailFile::WriteRecord(std::int32_t index, const Tagthumbanilrec* record) try {
  if (!record) return 0;
  auto records = openRecords(m_Path, platform::File::Mode::ReadWrite);
  if (!records || !records->has(index)) return 0;
  // Forgotten before writing, as the cached copy would be out of date once the new version is in
  // place.
  ForgetCacheOf(index);
  return replaceRecord(*records, m_Path, index, *record) ? 1 : 0;
} catch (...) {
  rethrowFileErrors();
  return 0;
}

int ThumbnailFile::WriteRecord(std::int32_t index, const char* name, std::uint16_t width, std::uint16_t height,
                               const RGBTRIPLE* image, std::int32_t type) {
  const auto record = recordFrom(name, width, height, image, type);
  return record ? WriteRecord(index, record.get()) : 0;
}

int ThumbnailFile::AppendRecord(const Tagthumbanilrec* record) try {
  if (!record) return 0;
  auto records = openRecords(m_Path, platform::File::Mode::ReadWrite);
  // A file already at kMostRecords takes no more.
  if (!records || records->count >= kMostRecords) return 0;
  return writeVersion(*records, m_Path, {oldRecords(0, records->count), newRecord(*record)}) ? 1 : 0;
} catch (...) {
  rethrowFileErrors();
  return 0;
}

int ThumbnailFile::AppendRecord(const char* name, std::uint16_t width, std::uint16_t height, const RGBTRIPLE* image,
                                std::int32_t type) {
  const auto record = recordFrom(name, width, height, image, type);
  return record ? AppendRecord(record.get()) : 0;
}

const Tagthumbanilrec* ThumbnailFile::CachedRecord(std::int32_t index) {
  if (!m_Record) return nullptr;
  // A hit needs a nonnegative index equal to the cached one; otherwise the record is read from the
  // file and cached.
  if (index >= 0 && index == m_CachedIndex) return m_Record.get();
  return GetRecord(index) ? m_Record.get() : nullptr;
}

void ThumbnailFile::ForgetCacheOf(std::int32_t index) {
  // Other indexes need no reset, as replacing one record moves no others.
  if (index == m_CachedIndex) m_CachedIndex = -1;
}

int ThumbnailFile::GetImageName(std::int32_t index, char* out) {
  const Tagthumbanilrec* record = CachedRecord(index);
  if (!record || !out) return 0;
  const std::string_view name = nameOf(*record);
  // out needs room for up to kNameLimit characters and the zero.
  std::memcpy(out, name.data(), name.size());
  out[name.size()] = '\0';
  return 1;
}

std::uint16_t ThumbnailFile::GetImageType(std::int32_t index) {
  const Tagthumbanilrec* record = CachedRecord(index);
  return record ? record->imageType : 0;
}

std::uint16_t ThumbnailFile::GetImageWidth(std::int32_t index) {
  const Tagthumbanilrec* record = CachedRecord(index);
  return record ? record->width : 0;
}

std::uint16_t ThumbnailFile::GetImageHeight(std::int32_t index) {
  const Tagthumbanilrec* record = CachedRecord(index);
  return record ? record->height : 0;
}

RGBTRIPLE* ThumbnailFile::GetImageData(std::int32_t index) {
  // Points into the cache record, so what it shows changes when another record is loaded.
  return CachedRecord(index) ? m_Record->image : nullptr;
}

int ThumbnailFile::CopyImageData(std::int32_t index, RGBTRIPLE* image) {
  const Tagthumbanilrec* record = CachedRecord(index);
  if (!record || !image) return 0;
  std::memcpy(image, record->image, sizeof record->image);
  return 1;
}

// Type 0 turns the picture clockwise and 1 anticlockwise, both swapping width and height. Type 2
// is a half turn, 3 mirrors left to right and 4 mirrors top to bottom. Other types show a message
// and give 0.
int ThumbnailFile::RotateThumbnail(std::int32_t index, RGBTRIPLE* image, int type) try {
  if (!GetRecord(index)) return 0;
  Tagthumbanilrec& record = *m_Record;
  const int width = record.width;
  const int height = record.height;
  if (type < 0 || type > 4) {
    showBitmapMessage(kRotateTypeError);
    return 0;
  }
  // Only a picture that fits the framed layout can be turned inside it.
  if (width < 1 || width > kThumbnailMaxSide || height < 1 || height > kThumbnailMaxSide) return 0;

  const bool quarterTurn = type == 0 || type == 1;
  // A 60 x 40 picture turned by type 0 becomes 40 x 60, inside a frame drawn for the new size.
  const PictureSize turned = quarterTurn ? PictureSize{height, width} : PictureSize{width, height};
  // Built apart from the record, as the caller's buffer may be the record's own image.
  std::vector<RGBTRIPLE> canvas(kThumbnailPixels);
  if (!drawThumbnailFrame(turned, kFileFrameGray, canvas.data())) return 0;
  const auto source = [&](int row, int column) { return record.image[thumbnailIndex(width, row, column)]; };
  for (int r = 0; r < turned.height; ++r) {
    for (int c = 0; c < turned.width; ++c) {
      RGBTRIPLE pixel{};
      switch (type) {
        case 0:
          pixel = source(height - 1 - c, r);
          break;
        case 1:
          pixel = source(c, width - 1 - r);
          break;
        case 2:
          pixel = source(height - 1 - r, width - 1 - c);
          break;
        case 3:
          pixel = source(r, width - 1 - c);
          break;
        default:
          pixel = source(height - 1 - r, c);
      }
      canvas[static_cast<std::size_t>(thumbnailIndex(turned.width, r, c))] = pixel;
    }
  }
  // The result goes into the cache record, then to the caller's image when one is given, then to
  // the file through WriteRecord.
  std::ranges::copy(canvas, record.image);
  record.width = static_cast<std::uint16_t>(turned.width);
  record.height = static_cast<std::uint16_t>(turned.height);
  if (image) std::ranges::copy(canvas, image);
  const int written = WriteRecord(index, &record);
  // Left empty even on success, so the next read comes from the file.
  m_CachedIndex = -1;
  return written;
} catch (...) {
  rethrowFileErrors();
  return 0;
}

int ThumbnailFile::InvertThumbnail(std::int32_t /*index*/, RGBTRIPLE* /*image*/) { return 1; }

int ThumbnailFile::ConvertThumbnail(std::int32_t /*index*/, RGBTRIPLE* /*image*/, int /*how*/) { return 0; }

int ThumbnailFile::SortThumbnail(int /*how*/) { return 0; }

int ThumbnailFile::RecordSwap(std::int32_t from, std::int32_t to) try {
  auto records = openRecords(m_Path, platform::File::Mode::ReadWrite);
  auto moved = blankRecord();
  // Both indexes must lie within the file; from == to writes the same order back.
  if (!records || !moved || !records->has(from) || !records->has(to)) return 0;
  m_CachedIndex = -1;
  readRecord(records->file, from, *moved);
  // Record `from` moves to `to`; the records between move one place towards `from`.
  const std::int32_t count = records->count;
  // With 5 records, moving 1 to 3 gives 0, 2, 3, 1, 4; moving 3 to 1 gives 0, 3, 1, 2, 4.
  const bool moveDown = from <= to;
  const bool written =
      moveDown ? writeVersion(*records, m_Path,
                              {oldRecords(0, from), oldRecords(from + 1, to + 1), newRecord(*moved), oldRecords(to + 1, count)})
               : writeVersion(*records, m_Path,
                              {oldRecords(0, to), newRecord(*moved), oldRecords(to, from), oldRecords(from + 1, count)});
  return written ? 1 : 0;
} catch (...) {
  rethrowFileErrors();
  return 0;
}

int ThumbnailFile::RenameRecord(std::int32_t index, const char* name) try {
  if (!name) return 0;
  auto records = openRecords(m_Path, platform::File::Mode::ReadWrite);
  auto record = blankRecord();
  if (!records || !record || !records->has(index)) return 0;
  readRecord(records->file, index, *record);
  // Only the name field changes; the rest of the record is written back as read.
  setName(*record, name);
  ForgetCacheOf(index);
  return replaceRecord(*records, m_Path, index, *record) ? 1 : 0;
} catch (...) {
  rethrowFileErrors();
  return 0;
}

int ThumbnailFile::DeleteRecord(std::int32_t index) try {
  auto records = openRecords(m_Path, platform::File::Mode::ReadWrite);
  if (!records || !records->has(index)) return 0;
  m_CachedIndex = -1;
  // Every record but index is written, so later records move up one place and their indexes drop
  // by 1.
  return writeVersion(*records, m_Path, {oldRecords(0, index), oldRecords(index + 1, records->count)}) ? 1 : 0;
} catch (...) {
  rethrowFileErrors();
  return 0;
}

int ThumbnailFile::DeleteLastRecord() try {
  m_CachedIndex = -1;
  auto records = openRecords(m_Path, platform::File::Mode::ReadWrite);
  // One truncation: a kill leaves the file with the record or without it.
  if (records && records->count > 0) records->file.setSize(offsetOf(records->count - 1));
  // Gives 1 even when the file cannot be opened or holds no records.
  return 1;
} catch (...) {
  rethrowFileErrors();
  return 0;
}

namespace {

// A copy of record `index` of the thumbnail file `path`; null when either cannot be read.
std::unique_ptr<Tagthumbanilrec> recordOfOther(ThumbnailFile& other, const char* path, std::int32_t index,
                                               std::string_view failure) {
  if (!other.Open(path)) {
    showBitmapMessage(failure);
    return nullptr;
  }
  auto record = blankRecord();
  // Reads through the path-based overload, leaving other's cache as it was.
  if (!record || !other.GetRecord(index, record.get())) return nullptr;
  return record;
}

}  // namespace

int ThumbnailFile::AppendRecordFromOther(const char* other, std::int32_t index) try {
  ThumbnailFile source;
  const auto record = recordOfOther(source, other, index, kAppendFromOtherError);
  return record ? AppendRecord(record.get()) : 0;
} catch (...) {
  rethrowFileErrors();
  return 0;
}

int ThumbnailFile::MoveRecordFromOther(const char* other, std::int32_t index) try {
  ThumbnailFile source;
  const auto record = recordOfOther(source, other, index, kMoveFromOtherError);
  // Appended here before it is deleted there, so a failure in between leaves the record in both
  // files rather than neither.
  if (!record || !AppendRecord(record.get())) return 0;
  // The other file may be this one.
  m_CachedIndex = -1;
  // The result is the deletion's, so 0 can mean the record was copied but not removed.
  return source.DeleteRecord(index);
} catch (...) {
  rethrowFileErrors();
  return 0;
}

std::int32_t ThumbnailFile::SearchByName(const char* name) try {
  // Needs a successful Open, as m_Record is only made there.
  if (!name || !m_Record) return -1;
  auto records = openRecords(m_Path, platform::File::Mode::Read);
  if (!records) return -1;
  char field[sizeof Tagthumbanilrec::name];
  for (std::int32_t index = 0; index < records->count; ++index) {
    records->file.seek(static_cast<std::int64_t>(offsetOf(index)), platform::File::Seek::Begin);
    // Only the name bytes at each record's start are read; the first case-blind match wins.
    records->file.readExactly(field, sizeof field);
    if (sameLetters(std::string_view(field, strnlen(field, kNameLimit)), name)) return index;
  }
  return -1;
} catch (...) {
  rethrowFileErrors();
  return -1;
}

void DoThumbNailRecordSwap(const char* file, int from, int to) try {
  ThumbnailFile thumbnails;
  if (thumbnails.Open(file)) thumbnails.RecordSwap(from, to);
} catch (...) {
  rethrowFileErrors();
}

// Opens by path, then rotates; 0 when either step fails.
int DoRotateThumbnail(const char* file, int index, RGBTRIPLE* image, int type) try {
  ThumbnailFile thumbnails;
  return thumbnails.Open(file) ? thumbnails.RotateThumbnail(index, image, type) : 0;
} catch (...) {
  rethrowFileErrors();
  return 0;
}
