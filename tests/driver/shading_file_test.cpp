/*
 * Checks the shading file in a fresh system directory for each test. Loading creates a missing
 * file empty, gives defaults for a file of the wrong size without touching it, and reads a file of
 * exactly the record's size whole. Writing replaces the file whole and leaves no temporary behind.
 * A write that fails, whether by a rename blocked by a directory or by a file-size limit, leaves
 * the previous content in place.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <cstdlib>

#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "driver/shading.h"
#include "temporary_system_dir.h"

namespace q480x::driver {
namespace {

namespace fs = std::filesystem;

std::vector<char> contents(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

void writeBytes(const fs::path& file, const void* bytes, std::size_t size) {
  std::ofstream(file, std::ios::binary).write(static_cast<const char*>(bytes), static_cast<std::streamsize>(size));
}

// Compares byte for byte, so padding and the reserved bytes count too.
bool sameRecord(const ShadingRecord& a, const ShadingRecord& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

class ShadingFile : public ::testing::Test {
 protected:
  TemporarySystemDir dir;
  fs::path file = dir.path() / "q480x.shd";
};

// Spot-checks the default record at fixed byte offsets, which pins its layout as well as its
// values.
TEST_F(ShadingFile, DefaultsOfTheRecord) {
  const ShadingRecord d = defaultShading();
  EXPECT_EQ(d.exposure[kRed], 5900);
  EXPECT_EQ(d.exposure[kGreen], 5900);
  EXPECT_EQ(d.exposure[kBlue], 5900);
  EXPECT_EQ(d.longestExposure, 0);
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(&d);
  EXPECT_EQ(bytes[12], 190);
  EXPECT_EQ(bytes[2563], 190);
  EXPECT_EQ(bytes[2564], 165);
  EXPECT_EQ(bytes[5116], 165);
  EXPECT_EQ(bytes[7668], 190);
  EXPECT_EQ(bytes[8944], 165);
  EXPECT_EQ(bytes[11495], 165);
}

TEST_F(ShadingFile, MissingFileIsCreatedEmptyAndGivesDefaults) {
  ASSERT_FALSE(fs::exists(file));
  EXPECT_TRUE(sameRecord(loadShadingFile(), defaultShading()));
  ASSERT_TRUE(fs::exists(file));
  EXPECT_EQ(fs::file_size(file), 0u);
}

// 11495 bytes cannot hold the record, since the test above reads its byte 11495. The file must
// come back byte for byte, not overwritten with defaults.
TEST_F(ShadingFile, WrongSizeGivesDefaultsAndLeavesTheFile) {
  const std::vector<char> junk(11495, 7);
  writeBytes(file, junk.data(), junk.size());
  EXPECT_TRUE(sameRecord(loadShadingFile(), defaultShading()));
  EXPECT_EQ(contents(file), junk);
}

// Changes fields far apart in the record, including a reserved byte and the last 150 dpi white
// entry, so a partial read would show.
TEST_F(ShadingFile, ExactSizeIsReadWhole) {
  ShadingRecord record = defaultShading();
  record.exposure[kBlue] = 7000;
  record.reserved[3] = 0x5A;
  record.white150[kBlue][kSensorPixels150 - 1] = 33;
  writeBytes(file, &record, sizeof record);
  EXPECT_TRUE(sameRecord(loadShadingFile(), record));
}

TEST_F(ShadingFile, WriteReplacesTheFileWholeAndLeavesNoTemporary) {
  writeBytes(file, "old", 3);
  ShadingRecord record = defaultShading();
  record.exposure[kRed] = 6140;
  record.white300[kGreen][0] = 201;
  ASSERT_TRUE(writeShadingFile(record));
  const std::vector<char> written = contents(file);
  ASSERT_EQ(written.size(), sizeof record);
  EXPECT_EQ(std::memcmp(written.data(), &record, sizeof record), 0);
  // The directory holds only the shading file and the run directory made by TemporarySystemDir, so
  // no temporary file remains.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 2);  // the file and run/
}

TEST_F(ShadingFile, FailedReplaceLeavesWhatWasThereAndNoTemporary) {
  // A directory in the file's place cannot be replaced by a rename.
  fs::create_directories(file / "kept");
  // The write must fail, and the directory in the file's place must survive with its content.
  EXPECT_FALSE(writeShadingFile(defaultShading()));
  EXPECT_TRUE(fs::is_directory(file / "kept"));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 2);
}

// Exits with 0 when a record that cannot be written whole (a file-size limit below
// it, as a full disk would) is refused and the older record stays as it was.
[[noreturn]] void writeUnderFileSizeLimit(const fs::path& file) {
  // With SIGXFSZ ignored, going past the limit fails the write with an error instead of ending the
  // process.
  std::signal(SIGXFSZ, SIG_IGN);
  // 4096 bytes is below the record's size, so the record cannot be written whole.
  const rlimit limit{4096, 4096};
  ::setrlimit(RLIMIT_FSIZE, &limit);
  const std::vector<char> old = contents(file);
  const bool refused = !writeShadingFile(defaultShading());
  std::exit(refused && contents(file) == old ? 0 : 1);
}

// The limit is set inside a death-test child, so it never reaches this process. Afterwards the
// parent must still load the record written before.
TEST_F(ShadingFile, RecordThatCannotBeWrittenWholeLeavesTheOldOne) {
  ShadingRecord record = defaultShading();
  record.exposure[kGreen] = 6380;
  ASSERT_TRUE(writeShadingFile(record));
  EXPECT_EXIT(writeUnderFileSizeLimit(file), ::testing::ExitedWithCode(0), "");
  EXPECT_TRUE(sameRecord(loadShadingFile(), record));
}

}  // namespace
}  // namespace q480x::driver
