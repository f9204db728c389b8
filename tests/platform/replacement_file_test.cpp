/*
 * Tests ReplacementFile, which writes a new version beside its target and puts it in the target's
 * place only on commit. It also tests the clean-up of temporaries left by dead writers and how
 * File reports a failed close. The tests watch the target's contents, its permissions and the
 * sorted directory listing before and after commit, after an abandoned write, and after a child
 * killed mid-write.
 */
#include "platform/replacement_file.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support.h"

namespace platform {
namespace {

using test::TemporaryDir;

std::string contentOf(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void writeText(const std::filesystem::path& file, const std::string& text) {
  std::ofstream(file, std::ios::binary) << text;
}

// Sorting the names makes comparisons independent of directory iteration order.
std::vector<std::string> namesIn(const std::filesystem::path& directory) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) names.push_back(entry.path().filename());
  std::ranges::sort(names);
  return names;
}

TEST(ReplacementFile, TheTargetIsOldUntilCommitAndNewAfter) {
  TemporaryDir dir;
  const auto target = dir / "page.bmp";
  writeText(target, "old page");
  ::chmod(target.c_str(), 0640);
  {
    ReplacementFile next(target);
    ASSERT_TRUE(next.open());
    next.file().write("new page", 8);
    EXPECT_EQ(contentOf(target), "old page");
    // While open, the directory holds the target plus the new version.
    EXPECT_EQ(namesIn(dir.path()).size(), 2u) << "the new version lies beside the target";
    ASSERT_TRUE(next.commit());
  }
  EXPECT_EQ(contentOf(target), "new page");
  EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"page.bmp"});
  struct stat status {};
  ASSERT_EQ(::stat(target.c_str(), &status), 0);
  // The mask 07777 also covers the setuid, setgid and sticky bits, so these must match the old
  // file's mode too.
  EXPECT_EQ(status.st_mode & 07777, 0640u) << "the old permissions are kept";
}

TEST(ReplacementFile, AnUncommittedVersionIsRemovedAndTheTargetKept) {
  TemporaryDir dir;
  const auto target = dir / "page.bmp";
  writeText(target, "old page");
  {
    ReplacementFile next(target);
    ASSERT_TRUE(next.open());
    // The writer leaves scope without commit, so its destructor must discard the half-written
    // version.
    next.file().write("half", 4);
  }
  EXPECT_EQ(contentOf(target), "old page");
  EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"page.bmp"});
  ReplacementFile elsewhere(dir / "missing" / "page.bmp");
  // open fails when the target's directory does not exist.
  EXPECT_FALSE(elsewhere.open());
}

TEST(ReplacementFile, ACleanUpRemovesOnlyWhatNoLiveProcessHolds) {
  TemporaryDir dir;
  const auto target = dir / "page.bmp";
  writeText(target, "old page");
  // A writer killed half way leaves its temporary behind.
  const pid_t child = ::fork();
  if (child == 0) {
    ReplacementFile next(target);
    if (next.open()) next.file().write("half", 4);
    ::kill(::getpid(), SIGKILL);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status));
  ASSERT_EQ(namesIn(dir.path()).size(), 2u);
  // Files that merely look alike are not ours.
  for (const char* name : {".notes.partial", "page.bmp.AbCdEf.partial", ".page.bmp.AbCdEf"}) writeText(dir / name, "x");

  // The next replacement in the directory clears the stale one; its own, still
  // being written, survives a clean-up.
  ReplacementFile live(target);
  ASSERT_TRUE(live.open());
  // Five entries are the page, the three look-alikes and live's temporary; opening live removed
  // the killed writer's stale one.
  EXPECT_EQ(namesIn(dir.path()).size(), 5u) << "the page, the look-alikes and the live temporary";
  // Nothing is removed while live's temporary is still held by this process.
  EXPECT_EQ(removeStaleReplacements(dir.path()), 0);
  live.file().write("new page", 8);
  ASSERT_TRUE(live.commit());
  EXPECT_EQ(contentOf(target), "new page");
  // After commit, four entries remain: the page and the three look-alikes.
  EXPECT_EQ(namesIn(dir.path()).size(), 4u);
}

TEST(File, AFailedCloseIsReported) {
  TemporaryDir dir;
  File file;
  ASSERT_TRUE(file.open(dir / "page.bmp", File::Mode::Create));
  ::close(file.descriptor());  // behind its back: the close that follows fails
  EXPECT_THROW(file.close(), FileException);
  // Even after a failed close the File counts as closed, so a second close does nothing and does
  // not throw.
  EXPECT_FALSE(file.isOpen());
  EXPECT_NO_THROW(file.close());
}

}  // namespace
}  // namespace platform
