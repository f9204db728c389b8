// Pages read through the backend's page stream from a scripted driver: rows top to
// bottom from bottom-up blocks, SANE's pixel layouts, short pages and driver faults.

#include "sane/page_stream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace sane_q480x {
namespace {

// The scripted driver: lines of a page given bottom-up per block, as the model driver
// gives them; the page ends after `endsAt` lines or fails with `failCode` at `failAt`.
struct Script {
  PixelLayout layout = PixelLayout::Gray;
  int endsAt = 1 << 30;
  int failAt = 1 << 30;
  short failCode = 0;
  int fetched = 0;
  std::vector<int> asked;
};
Script script;

std::uint8_t driverByte(int line, int index) { return static_cast<std::uint8_t>(line * 13 + index * 7 + 3); }

short scriptedBlock(unsigned char* buffer, int lines, const void*, int width, int) {
  script.asked.push_back(lines);
  if (script.fetched >= script.failAt) return script.failCode;
  const int n = std::min(lines, script.endsAt - script.fetched);
  if (n <= 0) return -5;
  const int stride = driverStride(script.layout, width);
  for (int i = 0; i < n; ++i) {
    const int line = script.fetched + n - 1 - i;  // the block's first line in memory is its lowest
    for (int b = 0; b < stride; ++b) buffer[i * stride + b] = driverByte(line, b);
  }
  script.fetched += n;
  return static_cast<short>(n);
}

// The bytes SANE should get for line `y`.
std::vector<std::uint8_t> expectedLine(const PageFormat& f, int y) {
  const int bytes = parametersOf(f).bytes_per_line;
  std::vector<std::uint8_t> line(static_cast<std::size_t>(bytes), 0);
  for (int x = 0; x < f.width; ++x) {
    switch (f.layout) {
      case PixelLayout::Colour:
        line[3 * x] = driverByte(y, 3 * x + 2);
        line[3 * x + 1] = driverByte(y, 3 * x + 1);
        line[3 * x + 2] = driverByte(y, 3 * x);
        break;
      case PixelLayout::Gray: line[x] = driverByte(y, x); break;
      case PixelLayout::Bits:
        if (!(driverByte(y, x / 8) & (0x80 >> (x % 8)))) line[x / 8] |= 0x80 >> (x % 8);
        break;
      case PixelLayout::Threshold:
        if (driverByte(y, x) < f.threshold) line[x / 8] |= 0x80 >> (x % 8);
        break;
    }
  }
  return line;
}

struct Outcome {
  std::vector<std::uint8_t> bytes;
  SANE_Status last = SANE_STATUS_GOOD;
};

// Reads in pieces of `piece` bytes until a status other than GOOD.
Outcome readAll(PageStream& stream, int piece) {
  Outcome out;
  std::vector<SANE_Byte> buffer(static_cast<std::size_t>(piece) + 8, 0x23);
  for (;;) {
    SANE_Int length = -1;
    out.last = stream.read(buffer.data(), piece, &length);
    if (out.last != SANE_STATUS_GOOD) {
      EXPECT_EQ(length, 0);
      return out;
    }
    EXPECT_GT(length, 0);
    EXPECT_LE(length, piece);
    EXPECT_EQ(buffer[static_cast<std::size_t>(piece)], 0x23) << "written past the piece";
    out.bytes.insert(out.bytes.end(), buffer.begin(), buffer.begin() + length);
  }
}

q480x::EntryPoints scriptedDriver() {
  q480x::EntryPoints io;
  io.getImageBlock = scriptedBlock;
  return io;
}

void startScript(PixelLayout layout) {
  script = Script{};
  script.layout = layout;
}

TEST(PageStream, GivesEveryLayoutTopToBottomWithoutPaddingAcrossBlocks) {
  const struct {
    PixelLayout layout;
    SANE_Frame frame;
    int depth;
    int bytesPerLine;  // of 13 pixels
  } cases[] = {
      {PixelLayout::Colour, SANE_FRAME_RGB, 8, 39},
      {PixelLayout::Gray, SANE_FRAME_GRAY, 8, 13},
      {PixelLayout::Bits, SANE_FRAME_GRAY, 1, 2},
      {PixelLayout::Threshold, SANE_FRAME_GRAY, 1, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.layout));
    const PageFormat format{c.layout, 13, 45, 100};
    const SANE_Parameters p = parametersOf(format);
    EXPECT_EQ(p.format, c.frame);
    EXPECT_EQ(p.depth, c.depth);
    EXPECT_EQ(p.bytes_per_line, c.bytesPerLine);
    EXPECT_EQ(p.lines, 45);
    EXPECT_EQ(p.last_frame, SANE_TRUE);

    for (const int piece : {1, 7, 4096}) {
      startScript(c.layout);
      const q480x::EntryPoints io = scriptedDriver();
      const Q480X_ScanSettings settings{};
      // Blocks of four lines: the page comes in twelve blocks, the last one short.
      PageStream stream(io, settings, format, 4);
      const Outcome out = readAll(stream, piece);
      EXPECT_EQ(out.last, SANE_STATUS_EOF);
      ASSERT_EQ(out.bytes.size(), static_cast<std::size_t>(45 * c.bytesPerLine)) << "piece " << piece;
      for (int y = 0; y < 45; ++y) {
        const std::vector<std::uint8_t> want = expectedLine(format, y);
        ASSERT_EQ(0, std::memcmp(out.bytes.data() + y * c.bytesPerLine, want.data(), want.size()))
            << "line " << y << ", piece " << piece;
      }
      EXPECT_EQ(script.asked.front(), 4);
      EXPECT_EQ(script.asked.back(), 1) << "the last block asks for the lines left only";
    }
  }
}

// Lines that stop early end the page there, however few came: whether that was the
// sheet's end or a jam the driver says when the sheet is fed out.
TEST(PageStream, PageEndsWhereTheDriversLinesStop) {
  const PageFormat format{PixelLayout::Gray, 10, 60, 128};
  const q480x::EntryPoints io = scriptedDriver();
  const Q480X_ScanSettings settings{};
  for (const int endsAt : {25, 24, 8, 1, 0}) {
    startScript(PixelLayout::Gray);
    script.endsAt = endsAt;
    PageStream stream(io, settings, format, 8);
    const Outcome out = readAll(stream, 100);
    EXPECT_EQ(out.last, SANE_STATUS_EOF) << endsAt;
    ASSERT_EQ(out.bytes.size(), 10u * static_cast<std::size_t>(endsAt)) << endsAt;
    for (int y = 0; y < endsAt; ++y)
      EXPECT_EQ(0, std::memcmp(out.bytes.data() + y * 10, expectedLine(format, y).data(), 10)) << endsAt << " " << y;
    EXPECT_EQ(stream.linesGiven(), endsAt);
  }
}

TEST(PageStream, DriverFaultsBecomeTheirStatusAfterTheLinesBeforeThem) {
  const struct {
    short code;
    SANE_Status status;
  } cases[] = {
      {-2, SANE_STATUS_IO_ERROR},  {-1, SANE_STATUS_IO_ERROR}, {0, SANE_STATUS_IO_ERROR},
      {-6, SANE_STATUS_JAMMED},    {-8, SANE_STATUS_DEVICE_BUSY}, {-9, SANE_STATUS_NO_MEM},
  };
  const PageFormat format{PixelLayout::Gray, 10, 60, 128};
  const q480x::EntryPoints io = scriptedDriver();
  const Q480X_ScanSettings settings{};
  for (const auto& c : cases) {
    startScript(PixelLayout::Gray);
    script.failAt = 24;
    script.failCode = c.code;
    PageStream stream(io, settings, format, 8);
    const Outcome out = readAll(stream, 1000);
    EXPECT_EQ(out.last, c.status) << "code " << c.code;
    EXPECT_EQ(out.bytes.size(), 240u) << "code " << c.code;
  }
}

TEST(PageStream, AsksTheDriverForAFewLargeBlocksPerPage) {
  const Q480X_ScanSettings settings{};
  // Letter at 300 dpi in about fifteen blocks, never more bytes than a block of 2 MB.
  for (const PixelLayout layout : {PixelLayout::Colour, PixelLayout::Bits}) {
    SCOPED_TRACE(static_cast<int>(layout));
    const PageFormat letter{layout, 2550, 3300, 128};
    startScript(layout);
    const q480x::EntryPoints io = scriptedDriver();
    PageStream stream(io, settings, letter, plannedBlockLines(letter));
    EXPECT_EQ(readAll(stream, 1 << 20).bytes.size(), 3300u * parametersOf(letter).bytes_per_line);
    EXPECT_GE(script.asked.size(), 10u);
    EXPECT_LE(script.asked.size(), 16u);
    for (const int lines : script.asked) EXPECT_LE(lines * driverStride(layout, 2550), 2'000'000);
  }
  // Colour Legal at 1200 dpi would be 514 MB: its blocks stay within 2 MB.
  const PageFormat legal{PixelLayout::Colour, 10200, 16800, 128};
  startScript(PixelLayout::Colour);
  const q480x::EntryPoints io = scriptedDriver();
  PageStream stream(io, settings, legal, plannedBlockLines(legal));
  std::vector<SANE_Byte> line(3 * 10200);
  SANE_Int length = 0;
  ASSERT_EQ(stream.read(line.data(), static_cast<SANE_Int>(line.size()), &length), SANE_STATUS_GOOD);
  ASSERT_EQ(script.asked.size(), 1u);
  EXPECT_LE(script.asked.front() * driverStride(PixelLayout::Colour, 10200), 2'000'000);
  EXPECT_GE(script.asked.front() * driverStride(PixelLayout::Colour, 10200), 1'900'000);
}

// Blocks hold whole lines of the sensor's resolution, so the driver's scaling never
// stretches a block.
TEST(PageStream, BlocksHoldWholeSensorLines) {
  const struct {
    int planned, resolution, lines;
  } cases[] = {{27, 100, 26}, {27, 150, 27}, {27, 300, 27}, {27, 50, 27}, {1, 100, 2},
               {40, 250, 40}, {42, 250, 40}, {30, 1200, 28}, {30, 350, 28}, {0, 1150, 23}};
  for (const auto& c : cases) {
    const int lines = wholeBlockLines(c.planned, c.resolution);
    EXPECT_EQ(lines, c.lines) << c.planned << " at " << c.resolution;
    const int sensor = c.resolution > 150 ? 300 : 150;
    EXPECT_EQ(lines * sensor % c.resolution, 0) << c.planned << " at " << c.resolution;
  }
}

}  // namespace
}  // namespace sane_q480x
