// The writer of result files: whatever pieces its bytes come in, by direct
// writes of whole blocks or through the page cache, the file holds exactly
// those bytes and ends where they end; a failed write is reported.

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <numeric>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bitmap/transform.h"
#include "page_files.h"
#include "platform/file.h"

namespace {

using pagetest::Bytes;

Bytes patternBytes(std::size_t size) {
  Bytes bytes(size);
  for (std::size_t k = 0; k < size; ++k) bytes[k] = static_cast<std::uint8_t>(k * 131 + k / 251);
  return bytes;
}

class Descriptor {
 public:
  Descriptor(const std::filesystem::path& path, int flags) : fd_(::open(path.c_str(), flags | O_CLOEXEC, 0600)) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

// The temporary directory, on a disk where the machine has one: the directory of
// the other tests is memory-backed and takes no direct writes.
std::filesystem::path diskDirectory() { return std::filesystem::temp_directory_path(); }

// The ways of writing to try there: through the page cache, and direct writes at
// the file system's alignment and at a larger one, where direct writes are had.
std::vector<std::size_t> alignmentsFor(const std::filesystem::path& directory) {
  std::vector<std::size_t> alignments{0};
  const Descriptor probe(directory / "probe", O_RDWR | O_CREAT);
  const std::size_t own = pelvane::directWriteAlignment(probe.get());
  if (own != 0) {
    alignments.push_back(own);
    if (own < 4096) alignments.push_back(4096);
  }
  return alignments;
}

TEST(ResultStreamTest, TheFileHoldsEveryByteInOrderAndNothingPastThem) {
  const pagetest::ScratchDirectory dir(diskDirectory());
  const auto path = dir / "result";
  struct Case {
    const char* name;
    std::size_t chunk;
    std::vector<std::size_t> pieces;  // sizes asked for one after another
  };
  const Case cases[] = {
      {"headers then lines crossing every block", 10'000, {54, 9'999, 9'999, 10'000, 3, 7'001, 1}},
      {"pieces a block long", 8192, {4096, 4096, 4096, 512, 512}},
      {"a file shorter than a block", 8192, {300}},
      {"one byte at a time past a chunk", 600, std::vector<std::size_t>(1500, 1)},
      {"nothing at all", 4096, {}},
  };
  for (const std::size_t alignment : alignmentsFor(dir.path())) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + ", alignment " + std::to_string(alignment));
      const std::size_t total = std::accumulate(c.pieces.begin(), c.pieces.end(), std::size_t{0});
      const Bytes expected = patternBytes(total);
      {
        const Descriptor file(path, O_RDWR | O_CREAT | O_TRUNC);
        pelvane::ResultStream stream(file.get(), c.chunk, alignment);
        EXPECT_EQ(stream.writesDirectly(), alignment != 0);
        std::size_t at = 0;
        for (const std::size_t size : c.pieces) {
          std::copy_n(expected.begin() + static_cast<std::ptrdiff_t>(at), size, stream.room(size));
          stream.advance(size);
          at += size;
          ASSERT_EQ(stream.position(), at);
        }
        stream.finish();
        // Ordinary again: a write anywhere, of any length, takes.
        EXPECT_EQ(::fcntl(file.get(), F_GETFL) & O_DIRECT, 0);
        const std::uint8_t mark = 0xA5;
        if (total > 0) {
          ASSERT_EQ(::pwrite(file.get(), &mark, 1, static_cast<off_t>(total / 3)), 1);
        }
      }
      Bytes wanted = expected;
      if (total > 0) wanted[total / 3] = 0xA5;
      EXPECT_EQ(pagetest::readFile(path), wanted);
    }
  }
}

TEST(ResultStreamTest, WriteTakesMoreThanAChunkAtOnce) {
  const pagetest::ScratchDirectory dir(diskDirectory());
  const auto path = dir / "result";
  const Bytes expected = patternBytes(50'000);
  for (const std::size_t alignment : alignmentsFor(dir.path())) {
    SCOPED_TRACE("alignment " + std::to_string(alignment));
    {
      const Descriptor file(path, O_RDWR | O_CREAT | O_TRUNC);
      pelvane::ResultStream stream(file.get(), 4096, alignment);
      stream.write(expected.data(), 10);
      stream.write(expected.data() + 10, expected.size() - 10);
      stream.finish();
    }
    EXPECT_EQ(pagetest::readFile(path), expected);
  }
}

TEST(ResultStreamTest, MoreRoomThanAChunkIsRefused) {
  const pagetest::ScratchDirectory dir(diskDirectory());
  for (const std::size_t alignment : alignmentsFor(dir.path())) {
    SCOPED_TRACE("alignment " + std::to_string(alignment));
    const Descriptor file(dir / "result", O_RDWR | O_CREAT | O_TRUNC);
    pelvane::ResultStream stream(file.get(), 4096, alignment);
    EXPECT_NE(stream.room(4096), nullptr);
    EXPECT_THROW(stream.room(4097), std::length_error);
  }
}

TEST(ResultStreamTest, AFailedWriteIsAFileError) {
  const pagetest::ScratchDirectory dir(diskDirectory());
  const auto path = dir / "result";
  pagetest::writeFile(path, Bytes(10, 0));
  const Bytes bytes = patternBytes(40'000);
  for (const std::size_t alignment : alignmentsFor(dir.path())) {
    SCOPED_TRACE("alignment " + std::to_string(alignment));
    // Open for reading only: every write fails, in whichever thread it is made.
    const Descriptor file(path, O_RDONLY);
    EXPECT_THROW(
        {
          pelvane::ResultStream stream(file.get(), 4096, alignment);
          stream.write(bytes.data(), bytes.size());
          stream.finish();
        },
        platform::FileException);
    EXPECT_EQ(::fcntl(file.get(), F_GETFL) & O_DIRECT, 0) << "left for direct writes";
  }
}

}  // namespace
