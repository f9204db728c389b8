/*
 * Tests the platform File wrapper, whose open reports failure by its result while failures after
 * opening throw a FileException carrying the errno. Only regular files open, and other readers of
 * files (ReplacementFile, Profile, Module) refuse a FIFO without blocking. errorThrownBy turns a
 * thrown exception into its error code, so each case can compare against one errno value.
 */
#include "platform/file.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include <gtest/gtest.h>

#include "platform/module.h"
#include "platform/profile.h"
#include "platform/replacement_file.h"
#include "support.h"
#include "support/without_waiting.h"

namespace platform {
namespace {

using test::TemporaryDir;

// Only FileException is caught; any other exception escapes and fails the test. A call that does
// not throw yields 0, so an expected errno can never match a call that succeeded.
template <typename Action>
int errorThrownBy(Action action) {
  try {
    action();
  } catch (const FileException& exception) {
    const std::system_error& asSystemError = exception;
    return asSystemError.code().value();
  }
  return 0;
}

// Three failures: a missing file read, a missing file opened read-write, and a create inside a
// directory that does not exist. None of them throws, and the File stays closed.
TEST(File, OpenReportsFailureByResult) {
  TemporaryDir dir;
  File file;
  EXPECT_FALSE(file.open(dir / "absent.bmp", File::Mode::Read));
  EXPECT_FALSE(file.open(dir / "absent.bmp", File::Mode::ReadWrite));
  EXPECT_FALSE(file.open(dir / "no" / "dir.bmp", File::Mode::Create));
  EXPECT_FALSE(file.isOpen());
}

// Only regular files open, and nothing else makes the open wait: a FIFO, a
// folder, a device. A replacement's clean-up leaves a FIFO named like a stale
// temporary alone, and profiles and modules of such names are not read.
TEST(File, OnlyRegularFilesOpenAndNothingWaits) {
  // The FIFO's name has the shape of a stale replacement temporary for page.bmp, so it also checks
  // that the clean-up and ReplacementFile leave it alone.
  TemporaryDir dir;
  const std::filesystem::path fifo = dir / ".page.bmp.AbC123.partial";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  for (const std::filesystem::path& other : {fifo, dir.path(), std::filesystem::path("/dev/null")}) {
    for (const File::Mode mode : {File::Mode::Read, File::Mode::ReadWrite}) {
      EXPECT_TRUE(trueWithoutWaiting([&] { return !File().open(other, mode); })) << other;
    }
  }
  // Zero means nothing was removed, and the FIFO must still exist afterwards.
  EXPECT_TRUE(trueWithoutWaiting([&] { return removeStaleReplacements(dir.path()) == 0; }));
  EXPECT_TRUE(std::filesystem::exists(fifo));
  EXPECT_TRUE(trueWithoutWaiting([&] {
    ReplacementFile page(dir / "page.bmp");
    return page.open();
  }));
  // Reading the FIFO as a profile must fall back to the default 7 rather than block or fail.
  EXPECT_TRUE(trueWithoutWaiting([&] { return Profile(fifo).readInt("A", "B", 7) == 7; }));
  EXPECT_TRUE(trueWithoutWaiting([&] { return !Module::load(fifo.string(), {}); }));
}

// Twelve bytes are written; seeking -10 from the end lands at 2; the read asks for 16 bytes but
// gets only the 10 that remain, leaving the position at 12. setSize(4) then truncates the file, so
// the reopened file starts with "BM01".
TEST(File, ReadsWritesSeeksAndSizes) {
  TemporaryDir dir;
  File file;
  ASSERT_TRUE(file.open(dir / "page.bmp", File::Mode::Create));
  file.write("BM0123456789", 12);
  EXPECT_EQ(file.size(), 12u);
  EXPECT_EQ(file.seek(-10, File::Seek::End), 2u);
  char buffer[16] = {};
  EXPECT_EQ(file.read(buffer, sizeof buffer), 10u);
  EXPECT_EQ(std::string(buffer, 10), "0123456789");
  EXPECT_EQ(file.position(), 12u);
  file.setSize(4);
  file.sync();
  file.close();

  File reopened;
  ASSERT_TRUE(reopened.open(dir / "page.bmp", File::Mode::ReadWrite));
  reopened.readExactly(buffer, 4);
  EXPECT_EQ(std::string(buffer, 4), "BM01");
  // After the move the source is closed and the new object owns the open file.
  File moved = std::move(reopened);
  EXPECT_FALSE(reopened.isOpen());
  EXPECT_EQ(moved.size(), 4u);
}

// Each case maps to one errno. readExactly on a 2-byte file asked for 8 bytes gives ENODATA. A
// write to a file opened Read gives EBADF. A seek to -1 from the start gives EINVAL, and so does
// setSize on a read-only file.
TEST(File, FailuresAfterOpenThrow) {
  TemporaryDir dir;
  test::writeFile(dir / "short.bmp", "BM");
  File file;
  ASSERT_TRUE(file.open(dir / "short.bmp", File::Mode::Read));
  char buffer[8];
  EXPECT_EQ(errorThrownBy([&] { file.readExactly(buffer, sizeof buffer); }), ENODATA);
  EXPECT_EQ(errorThrownBy([&] { file.write("x", 1); }), EBADF);
  EXPECT_EQ(errorThrownBy([&] { file.seek(-1, File::Seek::Begin); }), EINVAL);
  EXPECT_EQ(errorThrownBy([&] { file.setSize(0); }), EINVAL);

  // A device opens only as a descriptor taken in charge: File::open wants a file.
  File full;
  // A write to /dev/full fails with ENOSPC, which shows that write errors surface as exceptions.
  const int device = ::open("/dev/full", O_RDWR | O_CLOEXEC);
  ASSERT_GE(device, 0);
  full.adopt(device, "/dev/full");
  EXPECT_EQ(errorThrownBy([&] { full.write("x", 1); }), ENOSPC);

  // A default-constructed File has no descriptor, so both read and size throw EBADF.
  File closed;
  EXPECT_EQ(errorThrownBy([&] { closed.read(buffer, 1); }), EBADF);
  EXPECT_EQ(errorThrownBy([&] { closed.size(); }), EBADF);
}

// The file is empty, so a one-byte readExactly must throw, and the message must name the file.
TEST(File, ExceptionNamesTheFile) {
  TemporaryDir dir;
  test::writeFile(dir / "short.bmp", "");
  File file;
  ASSERT_TRUE(file.open(dir / "short.bmp", File::Mode::Read));
  char byte;
  try {
    file.readExactly(&byte, 1);
    FAIL() << "no exception";
  } catch (const std::system_error& error) {
    EXPECT_NE(std::strstr(error.what(), "short.bmp"), nullptr) << error.what();
  }
}

}  // namespace
}  // namespace platform
