#pragma once

// The texts of the bitmap operations' dialogs, taken from the one string table,
// and the fixed developer messages they show.

#include <string>
#include <string_view>

#include "resources/strings.h"

namespace pelvane::bitmap {

using pelvane::kCopyFile;
using pelvane::kCreateThumbnail;
using pelvane::kCreatingThumbnailFor;
using pelvane::kFileBeingCopied;
using pelvane::kProcessing;
using pelvane::loadString;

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
