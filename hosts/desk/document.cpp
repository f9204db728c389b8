/*
 * Manages a document: a folder ending in ".dc" that holds bitmap page files and a thumbnail file
 * whose records name the pages in order. `open` checks the folder, takes an exclusive flock on it
 * for editing, and gets the thumbnail file through `openThumbnails`. That step offers to rebuild a
 * file that is missing or damaged, refuses any record whose name does not stay inside the folder,
 * and adopts page files that have no record. Deleted pages move to a hidden trash folder, and
 * earlier versions of turned or replaced pages keep a second hard-linked name there. Those files
 * back the undo and redo stacks and are removed when an editing document is made and when it is
 * destroyed.
 */
#include "document.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>

#include "pelvane/TBitmapFile.h"
#include "sync_folder.h"

namespace desk {

namespace fs = std::filesystem;

namespace {

// Appended by `folderFor` to a chosen name that lacks the ending.
constexpr const char* kFolderEnding = ".dc";
// The trash lies inside the document folder, so the links and renames into it stay on one file
// system.
constexpr const char* kTrashName = ".deleted";
constexpr const char* kDamagedEnding = ".damaged";
constexpr int kBitmapImageType = 1;  // the library's IMAGE_BMP, kept in each record
// Only a page of this depth can be copied in 256 colours.
constexpr int kColourDepth = 24;

// Thumbnail turn types of DoRotateThumbnail, by page turn.
int thumbnailTurnOf(Turn turn) {
  switch (turn) {
    case Turn::Right: return 0;
    case Turn::Left: return 1;
    case Turn::Half: return 2;
    case Turn::MirrorLeftRight: return 3;
    case Turn::MirrorTopBottom: return 4;
  }
  // Reached only for a value outside the listed enumerators.
  return 2;
}

int turnPageFile(const std::string& file, Turn turn, HostWindow parent) {
  switch (turn) {
    case Turn::Left: return DoRotateBmpFileL90(file.c_str(), parent);
    case Turn::Right: return DoRotateBmpFileR90(file.c_str(), parent);
    case Turn::Half: return DoRotateBmpFile180(file.c_str(), parent);
    case Turn::MirrorLeftRight: return DoHMirror(file.c_str(), parent);
    case Turn::MirrorTopBottom: return DoVMirror(file.c_str(), parent);
  }
  return 0;
}

bool endsInDc(const fs::path& folder) {
  const std::string name = folder.filename().string();
  // Compares only the last two characters of the name, ignoring case; for example, "Notes.DC"
  // passes.
  return name.size() >= 2 && std::tolower(static_cast<unsigned char>(name[name.size() - 2])) == 'd' &&
         std::tolower(static_cast<unsigned char>(name.back())) == 'c';
}

// A thumbnail size as the library answers it: height in the high 16 bits, width in the low.
void setSize(Thumbnail& thumbnail, std::int32_t size) {
  // For example, a size of 0x00780064 gives a width of 0x64 (100) and a height of 0x78 (120).
  thumbnail.width = size & 0xFFFF;
  thumbnail.height = (size >> 16) & 0xFFFF;
}

// The framed thumbnail of a page file, drawn by TBitmapFile.
std::optional<Thumbnail> thumbnailOfFile(const fs::path& file, HostWindow parent) {
  std::unique_ptr<TBitmapFile> bitmap(new TBitmapFile);
  if (!bitmap->Open(file.c_str())) return std::nullopt;
  Thumbnail thumbnail;
  const std::int32_t size = bitmap->GetThumbNail(nullptr, thumbnail.image.data(), 0, 0, parent);
  // A size of zero or below means no thumbnail could be drawn, so the file is not treated as a
  // page.
  if (size <= 0) return std::nullopt;
  setSize(thumbnail, size);
  return thumbnail;
}

// A page's name is a file name in the document folder: no folder part, no "." or
// "..", and no link that leads out of the folder. The records come from a file
// anyone may edit, so a name is checked before it is ever used as a path.
bool isPageName(const std::string& name, const fs::path& folder) {
  // Cheap textual checks come first; the resolved paths below catch links.
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) return false;
  std::error_code code;
  const fs::path inside = fs::weakly_canonical(folder, code);
  if (code) return false;
  // `weakly_canonical` resolves the links along the existing part of the path. A page named "x"
  // that is a link to /tmp/y resolves to a parent of /tmp, which is not the folder, so it is
  // refused.
  const fs::path page = fs::weakly_canonical(folder / name, code);
  return !code && page.parent_path() == inside;
}

// Whether a new file can be made in `folder`; `reason` tells why not.
bool canWriteIn(const fs::path& folder, std::string& reason) {
  // `mkstemp` replaces the X's and creates the file exclusively. The probe is unlinked at once, so
  // the check leaves nothing behind.
  std::string probe = (folder / ".write-probe-XXXXXX").string();
  const int descriptor = ::mkstemp(probe.data());
  if (descriptor < 0) {
    reason = std::strerror(errno);
    return false;
  }
  ::close(descriptor);
  ::unlink(probe.c_str());
  return true;
}

bool canRead(const fs::path& file, std::string& reason) {
  const int descriptor = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (descriptor < 0) {
    reason = std::strerror(errno);
    return false;
  }
  ::close(descriptor);
  return true;
}

// Room for a page's thumbnail record and a little more.
bool hasRoom(const fs::path& folder) {
  struct statvfs disk {};
  // When the disk cannot be asked, room is assumed, and the reason falls through to the general
  // message.
  if (::statvfs(folder.c_str(), &disk) != 0) return true;
  // Free blocks for unprivileged users times the fragment size; more than two thumbnail records'
  // worth counts as room.
  return static_cast<std::uint64_t>(disk.f_bavail) * disk.f_frsize > 2u * sizeof(Tagthumbanilrec);
}

bool pageNamesAreNames(ThumbnailFile& thumbnails, const fs::path& folder, std::string& error) {
  const int count = thumbnails.GetRecordCount();
  for (int i = 0; i < count; ++i) {
    // One byte longer than the record's name field and zeroed, so a name that fills the whole
    // field still ends in a zero.
    char name[sizeof(Tagthumbanilrec::name) + 1] = {};
    thumbnails.GetImageName(i, name);
    if (!isPageName(name, folder)) {
      // Pages are numbered from 1 in the message.
      error = "The document's thumbnail file names page " + std::to_string(i + 1) + " \"" + name +
              "\", which is not a file in the document's folder, so the document is not opened.";
      return false;
    }
  }
  return true;
}

// The bytes on the disk under a new name, or nothing there.
bool writeDurably(const fs::path& file, const std::vector<std::uint8_t>& bytes) {
  // `O_EXCL` fails when the file already exists, so the caller removes any leftover first.
  const int descriptor = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (descriptor < 0) return false;
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t written = ::write(descriptor, bytes.data() + done, bytes.size() - done);
    // A write error, or a write that makes no progress, stops the loop and leaves `done` short.
    if (written <= 0) break;
    done += static_cast<std::size_t>(written);
  }
  // `fsync` runs before close, so the bytes are on the disk before a rename can put them in place.
  const bool durable = done == bytes.size() && ::fsync(descriptor) == 0;
  if (::close(descriptor) != 0 || !durable) {
    ::unlink(file.c_str());
    return false;
  }
  return true;
}


// Both values are negative, so neither can be mistaken for a descriptor.
constexpr int kNoLock = -1;    // the folder cannot be opened to lock it
constexpr int kLockHeld = -2;  // another desk has the document open to edit

// The lock on the document's folder, held while a desk edits the document and
// released with its descriptor, also when the desk is killed; or why there is none.
int takeLock(const fs::path& folder) {
  const int descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (descriptor < 0) return kNoLock;
  // `LOCK_NB` makes a lock held elsewhere fail at once instead of waiting.
  if (::flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
    ::close(descriptor);
    return kLockHeld;
  }
  return descriptor;
}

bool isPageFile(const fs::directory_entry& entry) {
  const std::string name = entry.path().filename().string();
  std::string ending = entry.path().extension().string();
  std::transform(ending.begin(), ending.end(), ending.begin(), [](unsigned char c) { return std::tolower(c); });
  std::error_code code;
  // Hidden files, other endings and links are not pages; the ending is compared ignoring case.
  // `is_regular_file` follows links, so the separate `is_symlink` check is what keeps links out.
  return name[0] != '.' && ending == ".bmp" && entry.is_regular_file(code) && !entry.is_symlink(code);
}

// The page files of the folder by name.
std::vector<std::string> pageFilesIn(const fs::path& folder) {
  std::vector<std::string> names;
  std::error_code code;
  // The error-code form gives an empty list for an unreadable folder instead of throwing.
  for (const auto& entry : fs::directory_iterator(folder, code))
    if (isPageFile(entry)) names.push_back(entry.path().filename().string());
  // Sorting by name orders "page-0002.bmp" before "page-0010.bmp" because of the zero padding.
  std::sort(names.begin(), names.end());
  return names;
}

// The records of a damaged thumbnail file that are whole and name a page file,
// each page once, in the file's order.
std::vector<Tagthumbanilrec> wholeRecordsOf(const fs::path& thumbnails, const fs::path& folder) {
  std::vector<Tagthumbanilrec> records;
  std::vector<std::string> seen;
  std::FILE* file = std::fopen(thumbnails.c_str(), "rb");
  if (!file) return records;
  auto record = std::make_unique<Tagthumbanilrec>();
  // Only whole records are read; a shorter tail at the end stops the loop and is dropped.
  while (std::fread(record.get(), sizeof(Tagthumbanilrec), 1, file) == 1) {
    // `strnlen` stops at the field's size, so a name with no zero ends there.
    const std::string name(record->name, strnlen(record->name, sizeof record->name));
    std::error_code code;
    // A record is skipped when its name is unsafe, its file is gone or it repeats an earlier name;
    // the first record naming a page wins.
    if (!isPageName(name, folder) || !fs::is_regular_file(folder / name, code) ||
        std::find(seen.begin(), seen.end(), name) != seen.end())
      continue;
    seen.push_back(name);
    records.push_back(*record);
  }
  std::fclose(file);
  return records;
}

// A new thumbnail file of the whole records of the old one and then the folder's
// other page files by name, put in place of the old one, which is kept beside it.
bool rebuildThumbnails(const fs::path& folder, const fs::path& path, std::string& error) {
  const std::vector<Tagthumbanilrec> kept = wholeRecordsOf(path, folder);
  fs::path building = path;
  building += ".new";
  std::error_code code;
  // A leftover ".new" file from an earlier attempt is removed, because the library creates the
  // file afresh.
  fs::remove(building, code);
  std::unique_ptr<ThumbnailFile> rebuilt(new ThumbnailFile);
  bool written = rebuilt->CreateNewThumbnail(building.c_str());
  // Once an append fails, `written` stays false and the appends after it are skipped.
  for (const Tagthumbanilrec& record : kept) written = written && rebuilt->AppendRecord(&record);
  for (const std::string& name : pageFilesIn(folder)) {
    if (!written) break;
    // A page that already has a kept record is not added twice.
    if (std::any_of(kept.begin(), kept.end(), [&](const Tagthumbanilrec& r) { return name == r.name; })) continue;
    const std::optional<Thumbnail> picture = thumbnailOfFile(folder / name, nullptr);
    if (!picture) continue;  // not a bitmap: left in the folder, not a page
    written = rebuilt->AppendRecord(name.c_str(), static_cast<std::uint16_t>(picture->width),
                                    static_cast<std::uint16_t>(picture->height), picture->image.data(),
                                    kBitmapImageType);
  }
  // The library's file is closed before the renames move it.
  rebuilt.reset();
  // The damaged file is kept as ".damaged" beside the new one; if there was no file, nothing is
  // renamed.
  if (written && fs::exists(path, code)) fs::rename(path, fs::path(path.string() + kDamagedEnding), code);
  // The new file goes in place only when keeping the old one succeeded.
  if (written && !code) fs::rename(building, path, code);
  if (!written || code) {
    fs::remove(building, code);
    error = "The document's thumbnail file could not be made again from its pages; the disk may be full or the "
            "folder read-only.";
    return false;
  }
  return true;
}

}  // namespace

struct Document::DeletedPage {
  // The whole record, thumbnail included, so an undo can append it again unchanged; `index` is
  // where the page stood.
  std::unique_ptr<Tagthumbanilrec> record;
  int index;
};

fs::path Document::folderFor(fs::path chosen) {
  while (!chosen.empty() && !chosen.has_filename()) chosen = chosen.parent_path();
  if (endsInDc(chosen)) return chosen;
  // For example, "Notes" becomes "Notes.dc".
  chosen += kFolderEnding;
  return chosen;
}

bool Document::isOpenElsewhere(const fs::path& folder) {
  // The lock is taken and dropped at once. A folder that cannot be opened counts as not open
  // elsewhere.
  const int lock = takeLock(folder);
  if (lock >= 0) ::close(lock);
  return lock == kLockHeld;
}

std::unique_ptr<Document> Document::open(const fs::path& folder, bool create, std::string& error, Access access,
                                         const RebuildQuestion& mayRebuild) {
  if (!endsInDc(folder)) {
    error = "The name of a document folder ends in \".dc\".";
    return nullptr;
  }
  std::error_code code;
  // `create_directories` also makes missing parents; whether it worked is judged by the check
  // below.
  if (create) fs::create_directories(folder, code);
  if (!fs::is_directory(folder, code)) {
    error = "The folder " + folder.string() + " cannot be opened or created.";
    return nullptr;
  }
  // Held from here, so no other desk writes the thumbnail file while it is checked,
  // made again or added to.
  const int lock = access == Access::Edit ? takeLock(folder) : kNoLock;
  if (lock == kLockHeld) {
    error = "The document is open in another desk.";
    return nullptr;
  }
  std::unique_ptr<Document> document = openThumbnails(folder, access, lock, error, mayRebuild);
  // On failure the descriptor is closed to free the lock; on success the document owns it.
  if (!document && lock >= 0) ::close(lock);
  return document;
}

std::unique_ptr<Document> Document::openThumbnails(const fs::path& folder, Access access, int lock,
                                                   std::string& error, const RebuildQuestion& mayRebuild) {
  const bool edit = access == Access::Edit;
  std::unique_ptr<ThumbnailFile> thumbnails(new ThumbnailFile);
  thumbnails->OpenFromDoc(folder.c_str());
  char path[4096] = {};
  thumbnails->GetThumbnailName(path);
  std::error_code code;
  // A missing file with no page files is a new or empty document, not a damaged one.
  const bool missing = !fs::exists(path, code);
  const std::size_t files = pageFilesIn(folder).size();
  const bool damaged = thumbnails->GetErrorCode() == ThumbnailFile::BAD_LENGTH;
  if ((missing && files > 0) || damaged) {
    const std::string count = std::to_string(files) + (files == 1 ? " page file" : " page files");
    const std::string question =
        damaged ? "The document's thumbnail file is damaged. Make it again from the " + count +
                      " in the folder, keeping the order of its whole records? The damaged file is kept beside it."
                : "The document has " + count + " but no thumbnail file. Make one from them, in the order of their names?";
    // Only an editing desk whose callback answers yes rebuilds. A read-only open, or a missing
    // callback, refuses with the reason instead.
    if (!edit || !mayRebuild || !mayRebuild(question)) {
      error = damaged ? "The document's thumbnail file is damaged: its length is not a whole number of records."
                      : "The document has page files but no thumbnail file.";
      return nullptr;
    }
    if (!rebuildThumbnails(folder, path, error)) return nullptr;
    // The file is opened again, so the library reads the rebuilt file rather than the damaged one.
    thumbnails->OpenFromDoc(folder.c_str());
  } else if (missing && edit) {
    thumbnails->CreateNewThumbnailFromDoc(folder.c_str());  // a new document
  }
  // Any state other than OPENED refuses the document, including a failed create.
  if (thumbnails->GetErrorCode() != ThumbnailFile::OPENED) {
    error = "The document's thumbnail file cannot be opened or created.";
    return nullptr;
  }
  // Every name is checked before any of them is used as a path.
  if (!pageNamesAreNames(*thumbnails, folder, error)) return nullptr;
  std::unique_ptr<Document> document(new Document(folder, std::move(thumbnails), access, lock));
  // A read-only document never gains records.
  if (!document->readOnly()) document->adoptOrphans();
  return document;
}

Document::Document(fs::path folder, std::unique_ptr<ThumbnailFile> thumbnails, Access access, int lock)
    : folder_(std::move(folder)), thumbnails_(std::move(thumbnails)), readOnly_(access == Access::ReadOnly), lock_(lock) {
  char path[4096] = {};
  thumbnails_->GetThumbnailName(path);
  thumbnailPath_ = path;
  // Pages deleted in a session that never closed the document stay deleted.
  std::error_code code;
  // Only an editing document clears the trash, so a read-only desk leaves the trash of the desk
  // that holds the lock alone.
  if (!readOnly()) fs::remove_all(trashFolder(), code);
}

void Document::adoptOrphans() {
  std::vector<std::string> recorded;
  // The recorded names are collected before appending, so each file is compared against the
  // records that were there at open.
  for (int i = 0; i < pageCount(); ++i) recorded.push_back(pageName(i));
  for (const std::string& name : pageFilesIn(folder_)) {
    if (std::find(recorded.begin(), recorded.end(), name) != recorded.end()) continue;
    const std::optional<Thumbnail> picture = thumbnailOfFile(folder_ / name, nullptr);
    if (!picture) continue;  // not a bitmap: not a page
    // Adoption stops at the first append that fails, and the rest wait for the next open.
    // `adopted_` counts the pages that were added.
    if (!thumbnails_->AppendRecord(name.c_str(), static_cast<std::uint16_t>(picture->width),
                                   static_cast<std::uint16_t>(picture->height), picture->image.data(),
                                   kBitmapImageType))
      return;
    ++adopted_;
  }
}

Document::~Document() {
  // A read-only document owns neither the trash nor a lock.
  if (readOnly()) return;
  std::error_code code;
  fs::remove_all(trashFolder(), code);
  // Closing the descriptor releases the flock.
  if (lock_ >= 0) ::close(lock_);
}

// Reopening the file makes the library read the records again after `WriteRecord` changed one.
void Document::forgetCachedRecord() { thumbnails_->Open(thumbnailPath_.c_str()); }

// The stem drops the ending: "Notes.dc" gives "Notes".
std::string Document::title() const { return folder_.stem().string(); }

fs::path Document::trashFolder() const { return folder_ / kTrashName; }

// A negative record count is read as no pages.
int Document::pageCount() { return std::max(0, thumbnails_->GetRecordCount()); }

std::string Document::pageName(int index) {
  char name[256] = {};
  // A failed read gives an empty name.
  if (!thumbnails_->GetImageName(index, name)) return {};
  return name;
}

fs::path Document::pagePath(int index) { return folder_ / pageName(index); }

std::optional<Thumbnail> Document::thumbnail(int index) {
  Thumbnail thumbnail;
  if (!thumbnails_->CopyImageData(index, thumbnail.image.data())) return std::nullopt;
  thumbnail.width = thumbnails_->GetImageWidth(index);
  thumbnail.height = thumbnails_->GetImageHeight(index);
  return thumbnail;
}

std::string Document::failureReason(int index) {
  // The likely causes are tried in order: read-only access, the document folder and the thumbnail
  // file's folder being writable, the page being readable, and then disk room. The general message
  // comes last.
  if (readOnly_) return "the document is open read-only, as another desk has it open";
  std::string reason;
  for (const fs::path& folder : {folder_, fs::path(thumbnailPath_).parent_path()})
    if (!canWriteIn(folder, reason)) return "the folder " + folder.string() + " cannot be written (" + reason + ")";
  if (index >= 0 && index < pageCount() && !canRead(pagePath(index), reason))
    return "the page file " + pageName(index) + " cannot be read (" + reason + ")";
  if (!hasRoom(folder_)) return "the disk is full";
  return "a file of the document could not be written; the disk may be full";
}

fs::path Document::newPagePath() const {
  std::error_code code;
  // The first number free in both the folder and the trash is taken. For example, with
  // page-0001.bmp in the folder and page-0002.bmp in the trash, the result is page-0003.bmp, so
  // undoing that delete cannot collide with it.
  for (int number = 1;; ++number) {
    char name[32];
    std::snprintf(name, sizeof name, "page-%04d.bmp", number);
    if (!fs::exists(folder_ / name, code) && !fs::exists(trashFolder() / name, code)) return folder_ / name;
  }
}

bool Document::addPage(const fs::path& file, const Thumbnail& thumbnail) {
  if (readOnly_) return false;
  const std::string name = file.filename().string();
  // A page without its record is taken out, whether the library answers no or
  // throws its file error (which goes on to the caller, with its reason).
  bool recorded = false;
  try {
    recorded = thumbnails_->AppendRecord(name.c_str(), static_cast<std::uint16_t>(thumbnail.width),
                                         static_cast<std::uint16_t>(thumbnail.height), thumbnail.image.data(),
                                         kBitmapImageType) != 0;
  } catch (...) {
    std::error_code code;
    fs::remove(file, code);
    throw;
  }
  if (recorded) return true;
  std::error_code code;
  // The file is removed, so no page without a record is left behind for `adoptOrphans` to take in
  // at the next open.
  fs::remove(file, code);
  return false;
}

bool Document::movePage(int from, int to) { return movePages({from}, to).has_value(); }

std::optional<std::vector<int>> Document::movePages(std::vector<int> pages, int onto) {
  if (readOnly_) return std::nullopt;
  const int count = pageCount();
  // Sorted and deduplicated, so `front` and `back` bound the range and `binary_search` works.
  std::sort(pages.begin(), pages.end());
  pages.erase(std::unique(pages.begin(), pages.end()), pages.end());
  if (pages.empty() || pages.front() < 0 || pages.back() >= count || onto < 0 || onto >= count) return std::nullopt;
  // Dropping onto one of the moved pages moves nothing; the pages are answered as they are.
  if (std::binary_search(pages.begin(), pages.end(), onto)) return pages;
  // The new order, as the pages' present indexes.
  std::vector<int> order;
  for (int i = 0; i < count; ++i)
    if (!std::binary_search(pages.begin(), pages.end(), i)) order.push_back(i);
  // The pages go after `onto` when they come from above it, and before it when they come from
  // below. With 5 pages, moving {1} onto 3 gives [0,2,3,4], the target after 3 at position 3, and
  // [0,2,3,1,4] with first = 3. Moving {3} onto 1 gives [0,1,2,4], the target before 1 at position
  // 1, and [0,3,1,2,4].
  const auto target = std::find(order.begin(), order.end(), onto) + (onto > pages.front() ? 1 : 0);
  const int first = static_cast<int>(target - order.begin());
  order.insert(target, pages.begin(), pages.end());
  // Each record moved into its place in turn, the file whole after each.
  std::vector<int> present(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) present[static_cast<std::size_t>(i)] = i;
  for (int place = 0; place < count; ++place) {
    // `present` holds the original index now at each place. The search starts at `place`, because
    // the places before it are already settled.
    const auto at = std::find(present.begin() + place, present.end(), order[static_cast<std::size_t>(place)]);
    const int from = static_cast<int>(at - present.begin());
    if (from == place) continue;
    if (!thumbnails_->RecordSwap(from, place)) return std::nullopt;
    // The bookkeeping follows the record from `from` arriving at `place`, with those in between
    // moving down by one.
    std::rotate(present.begin() + place, at, at + 1);
  }
  std::vector<int> moved;
  // The moved pages stand together from `first`, in ascending order.
  for (std::size_t i = 0; i < pages.size(); ++i) moved.push_back(first + static_cast<int>(i));
  return moved;
}

bool Document::turnPage(int index, Turn turn, HostWindow parent) {
  if (readOnly_) return false;
  if (index < 0 || index >= pageCount()) return false;
  const std::optional<Thumbnail> before = thumbnail(index);
  if (!before) return false;
  const std::string name = pageName(index);
  const fs::path page = folder_ / name;
  // The library's turn writes a new file and renames it over the page, so a
  // second name of the old page keeps it whole for Undo.
  const fs::path earlier = keptVersionPath(name);
  std::error_code code;
  // The link is made before the turn, so a failure here leaves the page untouched.
  if (::link(page.c_str(), earlier.c_str()) != 0) return false;
  if (!turnPageFile(page.string(), turn, parent)) {
    fs::remove(earlier, code);
    return false;
  }
  // A null image makes the library turn the stored thumbnail itself; zero means it failed.
  if (thumbnails_->RotateThumbnail(index, nullptr, thumbnailTurnOf(turn)) == 0) {
    // The page goes back as it was, so it never stands turned beside an upright thumbnail.
    ::rename(earlier.c_str(), page.c_str());
    // The folder is synced, so the restoring rename is on the disk.
    syncFolder(folder_);
    return false;
  }
  // The thumbnail from before the turn is kept for undo, and any new edit empties the redo stack.
  edited_.push_back({name, earlier, *before});
  undone_.clear();
  return true;
}

bool Document::deletePage(int index) {
  if (readOnly_) return false;
  DeletedPage page{std::unique_ptr<Tagthumbanilrec>(new Tagthumbanilrec{}), index};
  if (!thumbnails_->GetRecord(index, page.record.get())) return false;
  std::error_code code;
  fs::create_directories(trashFolder(), code);
  const fs::path file = folder_ / page.record->name;
  // A record whose file is already gone is still deleted.
  if (fs::exists(file, code)) {
    fs::rename(file, trashFolder() / page.record->name, code);
    if (code) return false;
  }
  if (!thumbnails_->DeleteRecord(index)) {
    // When the record cannot be deleted, the file goes back from the trash.
    fs::rename(trashFolder() / page.record->name, file, code);
    return false;
  }
  deleted_.push_back(std::move(page));
  return true;
}

std::vector<Document::DeletedPage>::reverse_iterator Document::lastDeleted(const std::string& name) {
  // The search runs from the newest entry, so the latest deletion of a name is found.
  return std::find_if(deleted_.rbegin(), deleted_.rend(),
                      [&name](const DeletedPage& page) { return page.record->name == name; });
}

std::optional<int> Document::undoDelete(const std::string& name) {
  if (readOnly_) return std::nullopt;
  const auto found = lastDeleted(name);
  if (found == deleted_.rend()) return std::nullopt;
  DeletedPage& page = *found;
  std::error_code code;
  const fs::path trashed = trashFolder() / page.record->name;
  if (fs::exists(trashed, code)) {
    fs::rename(trashed, folder_ / page.record->name, code);
    if (code) return std::nullopt;
  }
  if (!thumbnails_->AppendRecord(page.record.get())) return std::nullopt;
  // The old place is capped at the last page, because pages may have gone since. For example, a
  // page deleted at index 7 that returns to a document of 4 pages goes to 3.
  const int index = std::min(page.index, pageCount() - 1);
  movePage(pageCount() - 1, index);
  // `std::next(found).base()` is the forward iterator to the same element as the reverse iterator
  // `found`.
  deleted_.erase(std::next(found).base());
  return index;
}

std::optional<int> Document::takeOut(const std::vector<std::string>& names) {
  if (readOnly_ || names.empty()) return std::nullopt;
  // Last place first, so each page keeps the place it has among all of them.
  std::vector<std::pair<int, std::string>> places;
  for (const std::string& name : names) {
    const std::optional<int> index = indexOf(name);
    if (!index) return std::nullopt;
    places.emplace_back(*index, name);
  }
  // Sorting by descending index means deleting a later page never shifts the indexes of those
  // still to come.
  std::sort(places.rbegin(), places.rend());
  for (auto taken = places.begin(); taken != places.end(); ++taken) {
    if (deletePage(taken->first)) continue;
    while (taken != places.begin()) undoDelete((--taken)->second);
    return std::nullopt;
  }
  // The lowest index of those taken out.
  return places.back().first;
}

std::optional<int> Document::putBack(const std::vector<std::string>& names) {
  if (readOnly_ || names.empty()) return std::nullopt;
  // First place first: each goes back among those before it, as when it was taken out.
  std::vector<std::pair<int, std::string>> places;
  for (const std::string& name : names) {
    const auto found = lastDeleted(name);
    if (found == deleted_.rend()) return std::nullopt;
    places.emplace_back(found->index, name);
  }
  // Ascending by old index, so each page's clamped place in `undoDelete` is counted among the
  // pages already back.
  std::sort(places.begin(), places.end());
  std::optional<int> last;
  for (auto put = places.begin(); put != places.end(); ++put) {
    last = undoDelete(put->second);
    if (last) continue;
    while (put != places.begin()) {
      const std::optional<int> index = indexOf((--put)->second);
      // On a failure, those already put back are deleted again.
      if (index) deletePage(*index);
    }
    return std::nullopt;
  }
  return last;
}

std::optional<int> Document::addAfter(int index, const fs::path& file, const Thumbnail& thumbnail) {
  if (!addPage(file, thumbnail)) return std::nullopt;
  // The page is appended at the end, then moved to just after `index`.
  movePage(pageCount() - 1, index + 1);
  return index + 1;
}

std::optional<int> Document::copyPage(int index, HostWindow parent) {
  if (readOnly_) return std::nullopt;
  const std::optional<Thumbnail> picture = thumbnail(index);
  if (!picture) return std::nullopt;
  const fs::path copy = newPagePath();
  if (!DoCopyFile(pagePath(index).c_str(), copy.c_str(), parent)) {
    std::error_code code;
    // A partly written copy is removed.
    fs::remove(copy, code);
    return std::nullopt;
  }
  return addAfter(index, copy, *picture);
}

std::optional<int> Document::copyPageIn256Colours(int index, HostWindow parent) {
  if (readOnly_) return std::nullopt;
  std::unique_ptr<TBitmapFile> page(new TBitmapFile);
  if (!page->Open(pagePath(index).c_str()) || page->GetBITMAPINFOHEADER()->biBitCount != kColourDepth)
    return std::nullopt;
  const fs::path copy = newPagePath();
  std::error_code code;
  if (!page->Write(nullptr, 0, copy.c_str(), 0)) {
    fs::remove(copy, code);
    return std::nullopt;
  }
  // The thumbnail is drawn from the written copy, so it shows the reduced colours.
  const std::optional<Thumbnail> picture = thumbnailOfFile(copy, parent);
  if (!picture) {
    fs::remove(copy, code);
    return std::nullopt;
  }
  return addAfter(index, copy, *picture);
}

std::optional<int> Document::importPage(const fs::path& file, HostWindow parent, bool& cancelled) {
  cancelled = false;
  if (readOnly_) return std::nullopt;
  std::unique_ptr<TBitmapFile> source(new TBitmapFile);
  if (!source->Open(file.c_str())) return std::nullopt;
  const fs::path copy = newPagePath();
  Thumbnail picture;
  const std::int32_t size = source->CopyBmpFile(nullptr, picture.image.data(), 0, 0, copy.c_str(), parent);
  if (size <= 0) {
    // A negative size means the person cancelled, and zero means the copy failed; either way the
    // copy is removed.
    cancelled = size < 0;
    std::error_code code;
    fs::remove(copy, code);
    return std::nullopt;
  }
  setSize(picture, size);
  if (!addPage(copy, picture)) return std::nullopt;
  // An imported page stands last.
  return pageCount() - 1;
}

std::optional<int> Document::indexOf(const std::string& name) {
  for (int i = 0; i < pageCount(); ++i)
    if (pageName(i) == name) return i;
  return std::nullopt;
}

bool Document::setThumbnail(int index, const Thumbnail& thumbnail) {
  // The record is rewritten in place under the page's own name, and the library's cache is
  // refreshed afterwards.
  const bool written = thumbnails_->WriteRecord(index, pageName(index).c_str(), static_cast<std::uint16_t>(thumbnail.width),
                                                static_cast<std::uint16_t>(thumbnail.height), thumbnail.image.data(),
                                                kBitmapImageType) != 0;
  forgetCachedRecord();
  return written;
}

bool Document::replacePage(int index, const std::vector<std::uint8_t>& bmp, HostWindow parent) {
  if (readOnly_) return false;
  const std::optional<Thumbnail> before = thumbnail(index);
  if (!before) return false;
  const std::string name = pageName(index);
  const fs::path page = folder_ / name;
  // The leading dot hides the staged file from `pageFilesIn`, so it is never adopted as a page.
  const fs::path staged = folder_ / ("." + name + ".new");
  std::error_code code;
  // Removed first, because `writeDurably` refuses a file that already exists.
  fs::remove(staged, code);
  if (!writeDurably(staged, bmp)) return false;
  const std::optional<Thumbnail> after = thumbnailOfFile(staged, parent);
  const fs::path earlier = keptVersionPath(name);
  // The old page keeps a second name in the trash, so the rename below replaces
  // the page in one step and the old one is still there to undo to.
  if (!after || ::link(page.c_str(), earlier.c_str()) != 0) {
    fs::remove(staged, code);
    return false;
  }
  // The rename within one folder replaces the page in a single step, and syncing the folder makes
  // that rename durable.
  if (::rename(staged.c_str(), page.c_str()) != 0 || !syncFolder(folder_)) {
    fs::remove(staged, code);
    fs::remove(earlier, code);
    return false;
  }
  edited_.push_back({name, earlier, *before});
  undone_.clear();
  setThumbnail(index, *after);
  return true;
}

fs::path Document::keptVersionPath(const std::string& name) const {
  std::error_code code;
  fs::create_directories(trashFolder(), code);
  fs::path kept;
  // The first free ".edit-N" is used, for example "page-0001.bmp.edit-1" and then
  // "page-0001.bmp.edit-2".
  for (int number = 1; kept.empty() || fs::exists(kept, code); ++number)
    kept = trashFolder() / (name + ".edit-" + std::to_string(number));
  return kept;
}

std::optional<int> Document::swapVersion(std::vector<EditedPage>& from, std::vector<EditedPage>& to) {
  if (readOnly_ || from.empty()) return std::nullopt;
  // A copy is taken, because the entry is popped later, after the swap.
  const EditedPage version = from.back();
  const std::optional<int> index = indexOf(version.name);
  if (!index) {
    from.pop_back();  // its page was deleted since; its own undo brings it back
    return std::nullopt;
  }
  const std::optional<Thumbnail> shown = thumbnail(*index);
  if (!shown) return std::nullopt;
  const fs::path page = folder_ / version.name;
  const fs::path replaced = keptVersionPath(version.name);
  std::error_code code;
  // The version now shown gets a kept name before it is replaced, so the other stack can swap it
  // back.
  if (::link(page.c_str(), replaced.c_str()) != 0) return std::nullopt;
  if (::rename(version.earlier.c_str(), page.c_str()) != 0) {
    fs::remove(replaced, code);
    return std::nullopt;
  }
  syncFolder(folder_);
  setThumbnail(*index, version.thumbnail);
  from.pop_back();
  // Undo and redo are this same swap between the two stacks in opposite directions, each carrying
  // the thumbnail the page showed before the swap.
  to.push_back({version.name, replaced, *shown});
  return index;
}

std::optional<int> Document::undoEdit() { return swapVersion(edited_, undone_); }

std::optional<int> Document::redoEdit() { return swapVersion(undone_, edited_); }

}  // namespace desk
