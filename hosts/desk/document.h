#pragma once

// A document as Pelvane's hosts keep it: a folder of BMP page files whose name ends
// in ".dc", and beside it the thumbnail file (same name ending in ".tl") whose
// records give the pages' order, names and thumbnails. Everything goes through
// Pelvane's exported bitmap functions and ThumbnailFile, as any host's would.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "pelvane/ThumbnailFile.h"
#include "pelvane/pelvane.h"

namespace desk {

// The picture a thumbnail record holds: 100 x 100, its framed page inside.
struct Thumbnail {
  std::vector<RGBTRIPLE> image = std::vector<RGBTRIPLE>(kThumbnailPixels);
  int width = 0;
  int height = 0;
};

// What a page turn does; each is one of the library's transforms of the page file
// and the matching turn of its thumbnail.
enum class Turn { Left, Right, Half, MirrorLeftRight, MirrorTopBottom };

class Document {
 public:
  // Edit holds the document for this object alone: no other desk, in this process
  // or another, edits it or wipes its deleted pages until it closes.
  enum class Access { Edit, ReadOnly };
  // Asked, with a question for the user, before a thumbnail file that is missing
  // while pages are in the folder, or damaged, is made again from the page files.
  using RebuildQuestion = std::function<bool(const std::string& question)>;

  // Opens the document folder `folder` (created with an empty thumbnail file when
  // `create` is set). Null with `error` set when it cannot be used. Opened to
  // edit, it takes in page files of the folder that have no record (a page whose
  // record could not be written) as its last pages.
  static std::unique_ptr<Document> open(const std::filesystem::path& folder, bool create, std::string& error,
                                        Access access = Access::Edit, const RebuildQuestion& mayRebuild = {});
  // Whether a desk has the document open to edit.
  static bool isOpenElsewhere(const std::filesystem::path& folder);
  // The folder a name chosen by the user stands for: ".dc" is added when missing.
  static std::filesystem::path folderFor(std::filesystem::path chosen);

  ~Document();  // forgets the deleted pages for good
  Document(const Document&) = delete;
  Document& operator=(const Document&) = delete;

  const std::filesystem::path& folder() const { return folder_; }
  std::string title() const;  // the folder's name without ".dc"
  bool readOnly() const { return readOnly_; }
  int adoptedPages() const { return adopted_; }

  int pageCount();
  std::string pageName(int index);
  std::filesystem::path pagePath(int index);
  // Where the page of that name stands now; nothing when it is not in the document.
  std::optional<int> indexOf(const std::string& name);
  std::optional<Thumbnail> thumbnail(int index);

  // Why a change to the document (of page `index`, when one is named) failed, in
  // words for its user: a folder that cannot be written, an unreadable page, a full
  // disk.
  std::string failureReason(int index = -1);

  // A file name for a new page that no page of the folder uses yet.
  std::filesystem::path newPagePath() const;
  // Records a page file that is already in the folder; false (and the file is
  // removed) when its record cannot be written.
  bool addPage(const std::filesystem::path& file, const Thumbnail& thumbnail);

  // Moves the page at `from` to position `to`, keeping the others' order.
  bool movePage(int from, int to);
  // Moves `pages` together, in their order, to the place of page `onto`: after it
  // when it comes after the first of them, before it otherwise. Answers where they
  // are now; nothing when a record could not be moved (the order stored is then
  // the order the file holds, partly moved).
  std::optional<std::vector<int>> movePages(std::vector<int> pages, int onto);
  // False when the library refused or the user cancelled; the page is unchanged
  // then. The page before the turn stays for undoEdit, as after replacePage.
  bool turnPage(int index, Turn turn, HostWindow parent);

  // Puts `bmp`, a whole BMP file, in the page's place: written beside the page and
  // renamed over it once it is on the disk, with the thumbnail drawn from it. The
  // old page stays for undoEdit until the document closes. False, and the page as
  // it was, when any step fails.
  bool replacePage(int index, const std::vector<std::uint8_t>& bmp, HostWindow parent);
  bool canUndoEdit() const { return !edited_.empty(); }
  // Puts the page of the last replacePage or turnPage back; answers its place, or
  // nothing. The page it replaces stays for redoEdit until the next change of a
  // page's picture.
  std::optional<int> undoEdit();
  bool canRedoEdit() const { return !undone_.empty(); }
  // Puts the page of the last undoEdit back; answers its place, or nothing.
  std::optional<int> redoEdit();

  // Takes the page out; it can come back with undoDelete until the document closes.
  bool deletePage(int index);
  // Puts the deleted page of that name back at its place (the last one deleted
  // under the name); answers that place, or nothing.
  std::optional<int> undoDelete(const std::string& name);
  // Takes the named pages out as deletePage does, all or none: when one cannot be
  // taken out, those taken out already come back. Answers where the first of them
  // stood, or nothing.
  std::optional<int> takeOut(const std::vector<std::string>& names);
  // Puts pages taken out back at the places they had, all or none; answers the
  // place of the last of them, or nothing.
  std::optional<int> putBack(const std::vector<std::string>& names);

  // A copy of the page right after it; answers the copy's index.
  std::optional<int> copyPage(int index, HostWindow parent);
  // A 256-colour copy of a colour page right after it; answers the copy's index.
  std::optional<int> copyPageIn256Colours(int index, HostWindow parent);
  // Copies a BMP file into the document as its last page. Nothing when it is not a
  // readable bitmap or the user cancelled (`cancelled` is then set).
  std::optional<int> importPage(const std::filesystem::path& file, HostWindow parent, bool& cancelled);

 private:
  struct DeletedPage;
  struct EditedPage {
    std::string name;
    std::filesystem::path earlier;  // the page before the edit, in the trash folder
    Thumbnail thumbnail;
  };

  Document(std::filesystem::path folder, std::unique_ptr<ThumbnailFile> thumbnails, Access access, int lock);
  static std::unique_ptr<Document> openThumbnails(const std::filesystem::path& folder, Access access, int lock,
                                                  std::string& error, const RebuildQuestion& mayRebuild);
  void adoptOrphans();
  std::filesystem::path trashFolder() const;
  // The free functions change the file behind our object's one-record cache.
  void forgetCachedRecord();
  std::optional<int> addAfter(int index, const std::filesystem::path& file, const Thumbnail& thumbnail);
  // A free name in the trash folder for a version of page `name`.
  std::filesystem::path keptVersionPath(const std::string& name) const;
  // Puts the version last kept in `from` in its page's place, keeping the page it
  // replaces in `to`; whole old or whole new.
  std::optional<int> swapVersion(std::vector<EditedPage>& from, std::vector<EditedPage>& to);
  bool setThumbnail(int index, const Thumbnail& thumbnail);
  // The page last deleted under `name`, or deleted_.rend().
  std::vector<DeletedPage>::reverse_iterator lastDeleted(const std::string& name);

  std::filesystem::path folder_;
  std::string thumbnailPath_;
  std::unique_ptr<ThumbnailFile> thumbnails_;
  std::vector<DeletedPage> deleted_;
  std::vector<EditedPage> edited_;
  std::vector<EditedPage> undone_;  // what undoEdit replaced, for redoEdit
  bool readOnly_;
  int lock_;  // the held lock file, or -1
  int adopted_ = 0;
};

}  // namespace desk
