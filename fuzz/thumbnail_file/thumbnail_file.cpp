// A thumbnail file from outside, and a script of operations on it: record counts,
// names without their zero, sizes that do not fit the frame and indices past the
// end all give clean results.

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <span>
#include <vector>

#include "fuzz/bmp_open/quiet_ui.h"
#include "pelvane/ThumbnailFile.h"

namespace {

constexpr std::size_t kScriptLength = 12;

// The file: `records` records whose every byte cycles through `chunk`, or, with
// no records, the bytes as they are (lengths that are not whole records).
std::vector<std::uint8_t> fileFrom(std::size_t records, std::span<const std::uint8_t> bytes) {
  if (records == 0) return {bytes.begin(), bytes.end()};
  std::vector<std::uint8_t> file(records * sizeof(Tagthumbanilrec));
  if (bytes.empty()) return file;
  const std::size_t chunk = std::max<std::size_t>(1, bytes.size() / records);
  for (std::size_t r = 0; r < records; ++r) {
    const auto piece = bytes.subspan(std::min(r * chunk, bytes.size() - 1));
    const std::size_t length = std::min(chunk, piece.size());
    for (std::size_t i = 0; i < sizeof(Tagthumbanilrec); ++i) {
      file[r * sizeof(Tagthumbanilrec) + i] = piece[i % length];
    }
  }
  return file;
}

void run(ThumbnailFile& thumbnails, const std::string& path, std::span<const std::uint8_t> script) {
  std::vector<RGBTRIPLE> image(10000);
  char name[300];
  for (std::size_t i = 0; i + 1 < script.size(); i += 2) {
    const int index = script[i + 1] % 8 - 1;
    switch (script[i] % 12) {
      case 0:
        thumbnails.GetRecordCount();
        break;
      case 1:
        if (thumbnails.GetImageName(index, name) && std::char_traits<char>::length(name) > 253) std::abort();
        break;
      case 2:
        thumbnails.GetImageWidth(index);
        thumbnails.GetImageHeight(index);
        thumbnails.GetImageType(index);
        break;
      case 3:
        thumbnails.RotateThumbnail(index, script[i + 1] & 0x80 ? image.data() : nullptr, script[i + 1] % 6);
        break;
      case 4:
        thumbnails.RecordSwap(index, script[i + 1] / 8 % 8 - 1);
        break;
      case 5:
        thumbnails.DeleteRecord(index);
        break;
      case 6:
        thumbnails.DeleteLastRecord();
        break;
      case 7:
        thumbnails.RenameRecord(index, "renamed.bmp");
        break;
      case 8:
        thumbnails.SearchByName("renamed.bmp");
        break;
      case 9:
        if (thumbnails.GetRecordCount() < 8) thumbnails.AppendRecordFromOther(path.c_str(), index);
        break;
      case 10:
        if (const RGBTRIPLE* data = thumbnails.GetImageData(index)) image[0] = data[9999];
        break;
      default:
        DoRotateThumbnail(path.c_str(), index, image.data(), script[i + 1] % 5);
        DoThumbNailRecordSwap(path.c_str(), index, 0);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1 + kScriptLength) return 0;
  const std::string path = (fuzz_bitmap::scratchDirectory() / "doctl").string();
  const std::span<const std::uint8_t> input(data, size);
  const std::vector<std::uint8_t> file = fileFrom(data[0] % 5, input.subspan(1 + kScriptLength));
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
  }
  ThumbnailFile thumbnails;
  if (thumbnails.Open(path.c_str())) run(thumbnails, path, input.subspan(1, kScriptLength));
  return 0;
}
