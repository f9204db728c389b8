#pragma once

// The texts of the bitmap operations' dialogs, by string-table number, and the
// fixed developer messages they show.

#include <algorithm>
#include <array>
#include <string>
#include <string_view>

namespace pelvane::bitmap {

struct StringEntry {
  int id;
  std::string_view text;
};

inline constexpr auto kStrings = std::to_array<StringEntry>({
    {2346, "Creating thumbnail for %s"},
    {2347, "Create Thumbnail"},
    {2348, "File being copied -- %s"},
    {2349, "Copy File"},
    {2350, "Processing..."},
});

static_assert(std::ranges::is_sorted(kStrings, std::ranges::less{}, &StringEntry::id),
              "string ids must be sorted");

constexpr std::string_view loadString(int id) {
  const auto* entry = std::ranges::lower_bound(kStrings, id, std::ranges::less{}, &StringEntry::id);
  return entry != kStrings.end() && entry->id == id ? entry->text : std::string_view{};
}

inline constexpr int kCreatingThumbnailFor = 2346;
inline constexpr int kCreateThumbnail = 2347;
inline constexpr int kFileBeingCopied = 2348;
inline constexpr int kCopyFile = 2349;
inline constexpr int kProcessing = 2350;

// The string `id` with its "%s" replaced by `argument`.
inline std::string formatString(int id, std::string_view argument) {
  std::string text(loadString(id));
  if (const auto at = text.find("%s"); at != std::string::npos) text.replace(at, 2, argument);
  return text;
}

// Caption of the application's message boxes.
inline constexpr std::string_view kMessageCaption = "Pelvane";

// Developer messages: a caller or the program did something it should not.
inline constexpr std::string_view kWriteNullBmpError = "misc::WriteNullBMP() error";
inline constexpr std::string_view kPaletteError = "error coding";
inline constexpr std::string_view kCreateBitmapError = "create bitmap error";
inline constexpr std::string_view kThumbnailOpenError = "internal error in ThumbnailFile::Open 001";
inline constexpr std::string_view kCreateFromDocError = "internal error in ThumbnailFile::createnewthumbnailfromdoc";
inline constexpr std::string_view kRotateTypeError = "error code in DoRotateThumanil";
inline constexpr std::string_view kAppendFromOtherError = "error code in AppendRecordFromOther";
inline constexpr std::string_view kMoveFromOtherError = "error code in MoveRecordFromOther";

}  // namespace pelvane::bitmap
