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
#include <functional>
#include <new>
#include <optional>
#include <vector>

#include "bitmap/misc.h"
#include "bitmap/strings.h"
#include "platform/file.h"
#include "platform/replacement_file.h"

using namespace pelvane::bitmap;

namespace {

constexpr std::size_t kNameLimit = sizeof(Tagthumbanilrec::name) - 1;

bool sameLetters(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
  });
}

bool endsWithPair(std::string_view path, std::string_view pair) {
  return path.size() >= 2 && sameLetters(path.substr(path.size() - 2), pair);
}

std::string withPairReplaced(std::string_view path, std::string_view pair) {
  std::string replaced(path);
  replaced.replace(replaced.size() - 2, 2, pair);
  return replaced;
}

// True while `path` still names the file open as `file`: a record move replaces
// the file, and a holder of the old one must not work on what is no longer there.
bool stillNamedBy(platform::File& file, const std::string& path) {
  struct stat open {};
  struct stat named {};
  return ::fstat(file.descriptor(), &open) == 0 && ::stat(path.c_str(), &named) == 0 && open.st_dev == named.st_dev &&
         open.st_ino == named.st_ino;
}

// The file opened with exclusive access: another holder makes it fail.
std::optional<platform::File> openExclusive(const std::string& path, platform::File::Mode mode) {
  platform::File file;
  if (!file.open(path, mode) || ::flock(file.descriptor(), LOCK_EX | LOCK_NB) != 0 || !stillNamedBy(file, path)) {
    return std::nullopt;
  }
  return file;
}

std::int32_t recordCountOf(platform::File& file) {
  return static_cast<std::int32_t>(file.size() / ThumbnailFile::kRecordLength);
}

bool isRecordOf(platform::File& file, std::int32_t index) { return index >= 0 && index < recordCountOf(file); }

void seekRecord(platform::File& file, std::int32_t index) {
  file.seek(std::int64_t{index} * ThumbnailFile::kRecordLength, platform::File::Seek::Begin);
}

void readRecord(platform::File& file, std::int32_t index, Tagthumbanilrec& record) {
  seekRecord(file, index);
  file.readExactly(&record, sizeof record);
}

void writeRecord(platform::File& file, std::int32_t index, const Tagthumbanilrec& record) {
  seekRecord(file, index);
  file.write(&record, sizeof record);
}

// The name field: at most 253 characters, zero-ended and zero-filled.
void setName(Tagthumbanilrec& record, const char* name) {
  std::memset(record.name, 0, sizeof record.name);
  std::memcpy(record.name, name, strnlen(name, kNameLimit));
}

std::string_view nameOf(const Tagthumbanilrec& record) { return {record.name, strnlen(record.name, kNameLimit)}; }

std::unique_ptr<Tagthumbanilrec> blankRecord() { return std::unique_ptr<Tagthumbanilrec>(new (std::nothrow) Tagthumbanilrec{}); }

// Writes the `count` records `sourceOf(0)`, `sourceOf(1)`, ... of `file` into a
// new version of the file at `path` and puts it in the file's place, so the file
// is whole, old or new, whenever the work stops. `file` stays open and locked
// until the new version is in place.
bool rewriteRecords(platform::File& file, const std::string& path, std::int32_t count,
                    const std::function<std::int32_t(std::int32_t)>& sourceOf) {
  auto record = blankRecord();
  platform::ReplacementFile next(path);
  if (!record || !next.open()) return false;
  for (std::int32_t k = 0; k < count; ++k) {
    readRecord(file, sourceOf(k), *record);
    next.file().write(record.get(), sizeof *record);
  }
  return next.commit();
}

std::unique_ptr<Tagthumbanilrec> recordFrom(const char* name, std::uint16_t width, std::uint16_t height,
                                            const RGBTRIPLE* image, std::int32_t type) {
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

// Where picture pixel (row, column) of a picture `width` wide lies in a ThumbnailImage.
int thumbnailIndex(int width, int row, int column) {
  return (kThumbnailTop + row) * kThumbnailSide + thumbnailLeft(width) + column;
}

}  // namespace

void* ThumbnailFile::operator new(std::size_t size) {
  void* block = std::calloc(1, size);
  if (!block) throw std::bad_alloc();
  return block;
}

void ThumbnailFile::operator delete(void* block) noexcept { std::free(block); }

ThumbnailFile::ThumbnailFile() = default;

ThumbnailFile::~ThumbnailFile() = default;

int ThumbnailFile::Open(const char* path) {
  m_Path = path ? path : "";
  m_CachedIndex = -1;
  if (!endsWithPair(m_Path, "tl")) showBitmapMessage(kThumbnailOpenError);
  auto file = openExclusive(m_Path, platform::File::Mode::Read);
  if (!file) {
    m_ErrorState = CANNOT_OPEN;
    return 0;
  }
  if (file->size() % kRecordLength != 0) {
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
}

int ThumbnailFile::OpenFromDoc(const char* folder) {
  const std::string_view path = folder ? folder : "";
  if (!endsWithPair(path, "dc")) {
    m_ErrorState = NOT_DOC;
    return 0;
  }
  return Open(withPairReplaced(path, "tl").c_str());
}

int ThumbnailFile::CreateNewThumbnail(const char* path) {
  m_Path = path ? path : "";
  std::error_code error;
  const bool exists = std::filesystem::exists(m_Path, error);
  auto file = openExclusive(m_Path, exists ? platform::File::Mode::ReadWrite : platform::File::Mode::Create);
  if (!file) {
    m_ErrorState = CANNOT_OPEN;
    return 0;
  }
  file->setSize(0);
  file->close();
  return Open(m_Path.c_str());
}

int ThumbnailFile::CreateNewThumbnailFromDoc(const char* folder) {
  const std::string_view path = folder ? folder : "";
  if (!endsWithPair(path, "dc")) {
    showBitmapMessage(kCreateFromDocError);
    if (path.size() < 2) return 0;
  }
  return CreateNewThumbnail(withPairReplaced(path, "tl").c_str());
}

std::int32_t ThumbnailFile::GetRecordCount() {
  auto file = openExclusive(m_Path, platform::File::Mode::Read);
  return file ? recordCountOf(*file) : -1;
}

void ThumbnailFile::GetThumbnailName(char* out) const {
  if (out) std::memcpy(out, m_Path.c_str(), m_Path.size() + 1);
}

int ThumbnailFile::GetRecord(std::int32_t index, Tagthumbanilrec* record) {
  if (!record) return 0;
  auto file = openExclusive(m_Path, platform::File::Mode::Read);
  if (!file || !isRecordOf(*file, index)) return 0;
  readRecord(*file, index, *record);
  return 1;
}

int ThumbnailFile::GetRecord(std::int32_t index) {
  if (!m_Record) return 0;
  m_CachedIndex = -1;
  if (!GetRecord(index, m_Record.get())) return 0;
  m_CachedIndex = index;
  return 1;
}

int ThumbnailFile::WriteRecord(std::int32_t index, const Tagthumbanilrec* record) {
  if (!record) return 0;
  auto file = openExclusive(m_Path, platform::File::Mode::ReadWrite);
  if (!file || !isRecordOf(*file, index)) return 0;
  ForgetCacheOf(index);
  writeRecord(*file, index, *record);
  return 1;
}

int ThumbnailFile::WriteRecord(std::int32_t index, const char* name, std::uint16_t width, std::uint16_t height,
                               const RGBTRIPLE* image, std::int32_t type) {
  const auto record = recordFrom(name, width, height, image, type);
  return record ? WriteRecord(index, record.get()) : 0;
}

int ThumbnailFile::AppendRecord(const Tagthumbanilrec* record) {
  if (!record) return 0;
  auto file = openExclusive(m_Path, platform::File::Mode::ReadWrite);
  if (!file) return 0;
  writeRecord(*file, recordCountOf(*file), *record);
  return 1;
}

int ThumbnailFile::AppendRecord(const char* name, std::uint16_t width, std::uint16_t height, const RGBTRIPLE* image,
                                std::int32_t type) {
  const auto record = recordFrom(name, width, height, image, type);
  return record ? AppendRecord(record.get()) : 0;
}

const Tagthumbanilrec* ThumbnailFile::CachedRecord(std::int32_t index) {
  if (!m_Record) return nullptr;
  if (index >= 0 && index == m_CachedIndex) return m_Record.get();
  return GetRecord(index) ? m_Record.get() : nullptr;
}

void ThumbnailFile::ForgetCacheOf(std::int32_t index) {
  if (index == m_CachedIndex) m_CachedIndex = -1;
}

int ThumbnailFile::GetImageName(std::int32_t index, char* out) {
  const Tagthumbanilrec* record = CachedRecord(index);
  if (!record || !out) return 0;
  const std::string_view name = nameOf(*record);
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
  return CachedRecord(index) ? m_Record->image : nullptr;
}

int ThumbnailFile::CopyImageData(std::int32_t index, RGBTRIPLE* image) {
  const Tagthumbanilrec* record = CachedRecord(index);
  if (!record || !image) return 0;
  std::memcpy(image, record->image, sizeof record->image);
  return 1;
}

int ThumbnailFile::RotateThumbnail(std::int32_t index, RGBTRIPLE* image, int type) {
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
  std::ranges::copy(canvas, record.image);
  record.width = static_cast<std::uint16_t>(turned.width);
  record.height = static_cast<std::uint16_t>(turned.height);
  if (image) std::ranges::copy(canvas, image);
  const int written = WriteRecord(index, &record);
  m_CachedIndex = -1;
  return written;
}

int ThumbnailFile::InvertThumbnail(std::int32_t /*index*/, RGBTRIPLE* /*image*/) { return 1; }

int ThumbnailFile::ConvertThumbnail(std::int32_t /*index*/, RGBTRIPLE* /*image*/, int /*how*/) { return 0; }

int ThumbnailFile::SortThumbnail(int /*how*/) { return 0; }

int ThumbnailFile::RecordSwap(std::int32_t from, std::int32_t to) {
  auto file = openExclusive(m_Path, platform::File::Mode::ReadWrite);
  if (!file || !isRecordOf(*file, from) || !isRecordOf(*file, to)) return 0;
  m_CachedIndex = -1;
  // Record `from` moves to `to`; the records between move one place towards `from`.
  const auto sourceOf = [from, to](std::int32_t k) {
    if (k == to) return from;
    if (from < to && k >= from && k < to) return k + 1;
    if (to < from && k > to && k <= from) return k - 1;
    return k;
  };
  return rewriteRecords(*file, m_Path, recordCountOf(*file), sourceOf) ? 1 : 0;
}

int ThumbnailFile::RenameRecord(std::int32_t index, const char* name) {
  if (!name) return 0;
  auto file = openExclusive(m_Path, platform::File::Mode::ReadWrite);
  auto record = blankRecord();
  if (!file || !record || !isRecordOf(*file, index)) return 0;
  readRecord(*file, index, *record);
  setName(*record, name);
  ForgetCacheOf(index);
  writeRecord(*file, index, *record);
  return 1;
}

int ThumbnailFile::DeleteRecord(std::int32_t index) {
  auto file = openExclusive(m_Path, platform::File::Mode::ReadWrite);
  if (!file || !isRecordOf(*file, index)) return 0;
  m_CachedIndex = -1;
  const auto sourceOf = [index](std::int32_t k) { return k < index ? k : k + 1; };
  return rewriteRecords(*file, m_Path, recordCountOf(*file) - 1, sourceOf) ? 1 : 0;
}

int ThumbnailFile::DeleteLastRecord() {
  m_CachedIndex = -1;
  auto file = openExclusive(m_Path, platform::File::Mode::ReadWrite);
  if (file) {
    const std::int32_t count = recordCountOf(*file);
    if (count > 0) file->setSize(static_cast<std::uint64_t>(count - 1) * kRecordLength);
  }
  return 1;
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
  if (!record || !other.GetRecord(index, record.get())) return nullptr;
  return record;
}

}  // namespace

int ThumbnailFile::AppendRecordFromOther(const char* other, std::int32_t index) {
  ThumbnailFile source;
  const auto record = recordOfOther(source, other, index, kAppendFromOtherError);
  return record ? AppendRecord(record.get()) : 0;
}

int ThumbnailFile::MoveRecordFromOther(const char* other, std::int32_t index) {
  ThumbnailFile source;
  const auto record = recordOfOther(source, other, index, kMoveFromOtherError);
  if (!record || !AppendRecord(record.get())) return 0;
  // The other file may be this one.
  m_CachedIndex = -1;
  return source.DeleteRecord(index);
}

std::int32_t ThumbnailFile::SearchByName(const char* name) {
  if (!name) return -1;
  const std::int32_t count = GetRecordCount();
  for (std::int32_t index = 0; index < count; ++index) {
    const Tagthumbanilrec* record = CachedRecord(index);
    if (record && sameLetters(nameOf(*record), name)) return index;
  }
  return -1;
}

void DoThumbNailRecordSwap(const char* file, int from, int to) {
  ThumbnailFile thumbnails;
  if (thumbnails.Open(file)) thumbnails.RecordSwap(from, to);
}

int DoRotateThumbnail(const char* file, int index, RGBTRIPLE* image, int type) {
  ThumbnailFile thumbnails;
  return thumbnails.Open(file) ? thumbnails.RotateThumbnail(index, image, type) : 0;
}
