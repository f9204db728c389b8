/*
 * Makes benchmark pages and a silent user interface. makePage asks bmpHead for the file header, a
 * plain information header and a gray palette, then appends `height` padded lines of pseudo-random
 * bytes, so the page's size follows from depth, width and height alone. installQuietUi swaps in a
 * RecordingUi whose progress dialogs show nothing.
 */
#include "page_maker.h"

#include <fstream>
#include <memory>
#include <stdexcept>
#include <vector>

#include "bitmap/bmp_writer.h"
#include "bitmap/transform.h"
#include "platform/recording_ui.h"

namespace transformbench {

namespace {

class QuietUi : public platform::RecordingUi {
  std::unique_ptr<platform::ProgressDialog> openProgressDialog(platform::WindowHandle, bool) override {
    class Dialog : public platform::ProgressDialog {
      void setCaption(std::string_view) override {}
      void setText(std::string_view) override {}
      // Every progress step returns true, so work that reports progress runs to its end.
      bool update(int) override { return true; }
    };
    return std::make_unique<Dialog>();
  }
};

}  // namespace

void installQuietUi() { platform::setUi(std::make_shared<QuietUi>()); }

void makePage(const std::filesystem::path& path, int bits, std::int32_t width, std::int32_t height) {
  // A 24-bit page has no palette; otherwise there are 2^bits entries, e.g. 2 for 1 bit and 256 for
  // 8 bits.
  const std::uint32_t entries = bits == 24 ? 0 : 1u << bits;
  const std::uint64_t stride = pelvane::paddedLineBytes(bits, static_cast<std::uint64_t>(width));
  std::vector<std::uint32_t> grays(entries);
  // Grays run evenly from black to white: at 4 bits, 16 entries of i*255/15 give 0, 17, ..., 255,
  // copied into all three channels by 0x010101.
  for (std::uint32_t i = 0; i < entries; ++i) grays[i] = (i * 255 / (entries - 1)) * 0x010101u;
  const std::vector<std::uint8_t> head = pelvane::bitmap::bmpHead({width, height, bits}, grays);

  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(head.data()), static_cast<std::streamsize>(head.size()));
  std::vector<std::uint8_t> line(stride);
  // A fixed xorshift seed gives every page of the same depth and size the same bytes, row padding
  // included.
  std::uint32_t state = 2463534242u;
  for (std::int32_t y = 0; y < height; ++y) {
    for (auto& byte : line) {
      state ^= state << 13;
      state ^= state >> 17;
      state ^= state << 5;
      byte = static_cast<std::uint8_t>(state);
    }
    out.write(reinterpret_cast<const char*>(line.data()), static_cast<std::streamsize>(line.size()));
  }
  // The stream is checked once, after all writes, since a failed write leaves it failed.
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace transformbench
