#include "page_maker.h"

#include <fstream>
#include <memory>
#include <stdexcept>
#include <vector>

#include "bitmap/transform.h"
#include "platform/recording_ui.h"

namespace transformbench {

namespace {

void put(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value, int size) {
  for (int k = 0; k < size; ++k) bytes[at + static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(value >> (8 * k));
}

class QuietUi : public platform::RecordingUi {
  std::unique_ptr<platform::ProgressDialog> openProgressDialog(platform::WindowHandle, bool) override {
    class Dialog : public platform::ProgressDialog {
      void setCaption(std::string_view) override {}
      void setText(std::string_view) override {}
      bool update(int) override { return true; }
    };
    return std::make_unique<Dialog>();
  }
};

}  // namespace

void installQuietUi() { platform::setUi(std::make_shared<QuietUi>()); }

void makePage(const std::filesystem::path& path, int bits, std::int32_t width, std::int32_t height) {
  const std::uint32_t entries = bits == 24 ? 0 : 1u << bits;
  const std::uint32_t offset = 54 + 4 * entries;
  const std::uint64_t stride = pelvane::paddedLineBytes(bits, static_cast<std::uint64_t>(width));
  std::vector<std::uint8_t> head(offset, 0);
  head[0] = 'B';
  head[1] = 'M';
  put(head, 2, static_cast<std::uint32_t>(offset + stride * static_cast<std::uint64_t>(height)), 4);
  put(head, 10, offset, 4);
  put(head, 14, 40, 4);
  put(head, 18, static_cast<std::uint32_t>(width), 4);
  put(head, 22, static_cast<std::uint32_t>(height), 4);
  put(head, 26, 1, 2);
  put(head, 28, static_cast<std::uint32_t>(bits), 2);
  put(head, 34, static_cast<std::uint32_t>(stride * static_cast<std::uint64_t>(height)), 4);
  put(head, 38, 11811, 4);
  put(head, 42, 11811, 4);
  put(head, 46, entries, 4);
  put(head, 50, entries, 4);
  for (std::uint32_t i = 0; i < entries; ++i) put(head, 54 + 4 * i, (i * 255 / (entries - 1)) * 0x010101u, 4);

  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(head.data()), static_cast<std::streamsize>(head.size()));
  std::vector<std::uint8_t> line(stride);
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
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace transformbench
