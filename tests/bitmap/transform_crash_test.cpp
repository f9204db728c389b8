// A page is always whole: a transform killed at any point leaves the old page or
// the new one, and a transform that finds no room leaves the old one untouched.

#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <memory>
#include <span>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "pelvane/pelvane.h"
#include "platform/file.h"
#include "platform/recording_ui.h"
#include "page_files.h"

namespace {

using pagetest::Bytes;

using TransformFunction = int (*)(const char*, HostWindow);

struct NamedTransform {
  const char* name;
  TransformFunction run;
};

constexpr NamedTransform kTransforms[] = {
    {"L90", DoRotateBmpFileL90}, {"R90", DoRotateBmpFileR90}, {"180", DoRotateBmpFile180},
    {"VMirror", DoVMirror},      {"HMirror", DoHMirror},
};

// Counts the transform's progress events (every report and the closing of the
// dialog, which comes after the page has been replaced) and kills the process
// at event `killAt`.
class KillingUi : public platform::RecordingUi {
 public:
  explicit KillingUi(int killAt) : killAt_(killAt) {}
  int events = 0;

  std::unique_ptr<platform::ProgressDialog> openProgressDialog(platform::WindowHandle, bool) override {
    return std::make_unique<Dialog>(*this);
  }

 private:
  class Dialog : public platform::ProgressDialog {
   public:
    explicit Dialog(KillingUi& owner) : owner_(owner) {}
    ~Dialog() override { owner_.event(); }
    void setCaption(std::string_view) override {}
    void setText(std::string_view) override {}
    bool update(int) override {
      owner_.event();
      return true;
    }

   private:
    KillingUi& owner_;
  };

  void event() {
    if (events++ == killAt_) ::kill(::getpid(), SIGKILL);
  }

  int killAt_;
};

// Runs `body` in a child process and gives its wait status.
template <typename Body>
int inChild(Body body) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    body();
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return status;
}

TEST(TransformCrashTest, AKilledTransformLeavesTheOldPageOrTheNewOne) {
  pagetest::ScratchDirectory dir;
  const std::string page = (dir / "page.bmp").string();
  // Big enough to be turned in bands and for many reports; one 1-bit page for the bit paths.
  const Bytes pages[] = {pagetest::makePage({1367, 1001, 24}, 21), pagetest::makePage({2550, 330, 1}, 22)};
  for (const Bytes& original : pages) {
    for (const NamedTransform& t : kTransforms) {
      SCOPED_TRACE(std::string(t.name) + " of a " + std::to_string(original[28]) + "-bit page");
      pagetest::writeFile(page, original);
      const auto counter = std::make_shared<KillingUi>(-1);
      platform::setUi(counter);
      ASSERT_EQ(t.run(page.c_str(), nullptr), 1);
      platform::setUi(nullptr);
      const Bytes result = pagetest::readFile(page);
      const int events = counter->events;
      ASSERT_GE(events, 3) << "a report while building, the last report, the closing";

      for (int killAt = 0; killAt < events; ++killAt) {
        pagetest::writeFile(page, original);
        const int status = inChild([&] {
          platform::setUi(std::make_shared<KillingUi>(killAt));
          t.run(page.c_str(), nullptr);
        });
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "killed at event " << killAt;
        const bool replaced = killAt == events - 1;
        EXPECT_EQ(pagetest::readFile(page), replaced ? result : original) << "killed at event " << killAt;
        // The next transform clears what the last killed one left.
        EXPECT_LE(dir.entries().size(), 2u) << "killed at event " << killAt;
      }
      platform::setUi(std::make_shared<platform::RecordingUi>());
      EXPECT_EQ(t.run(page.c_str(), nullptr), 1);
      platform::setUi(nullptr);
      EXPECT_EQ(dir.entries(), std::vector<std::string>{"page.bmp"});
    }
  }
}

// The same for a copy over an existing file: the destination is the old file or
// the whole copy, whenever the copy is killed.
TEST(TransformCrashTest, AKilledCopyLeavesTheOldDestinationOrTheWholeCopy) {
  pagetest::ScratchDirectory dir;
  const std::string source = (dir / "source.bmp").string();
  const std::string destination = (dir / "page.bmp").string();
  const Bytes copy = pagetest::makePage({1367, 1001, 24}, 23);
  const Bytes original = pagetest::makePage({100, 100, 8}, 24);
  pagetest::writeFile(source, copy);
  const auto counter = std::make_shared<KillingUi>(-1);
  platform::setUi(counter);
  pagetest::writeFile(destination, original);
  ASSERT_EQ(DoCopyFile(source.c_str(), destination.c_str(), nullptr), 1);
  platform::setUi(nullptr);
  const int events = counter->events;
  ASSERT_GE(events, 3);
  for (int killAt = 0; killAt < events; ++killAt) {
    pagetest::writeFile(destination, original);
    const int status = inChild([&] {
      platform::setUi(std::make_shared<KillingUi>(killAt));
      DoCopyFile(source.c_str(), destination.c_str(), nullptr);
    });
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "killed at event " << killAt;
    // The last report and the closing of the dialog come after the rename.
    const bool replaced = killAt >= events - 2;
    EXPECT_EQ(pagetest::readFile(destination), replaced ? copy : original) << "killed at event " << killAt;
    EXPECT_LE(dir.entries().size(), 3u) << "killed at event " << killAt;
  }
  platform::setUi(std::make_shared<platform::RecordingUi>());
  EXPECT_EQ(DoCopyFile(source.c_str(), destination.c_str(), nullptr), 1);
  platform::setUi(nullptr);
  EXPECT_EQ(dir.entries(), (std::vector<std::string>{"page.bmp", "source.bmp"}));
}

// Another program shortening the page while it is transformed: each transform
// completes, fails or reports a file error, and the process is never ended by
// the shrinking page.
TEST(TransformCrashTest, APageShrinkingDuringATransformNeverEndsTheProcess) {
  pagetest::ScratchDirectory dir;
  const auto page = dir / "page.bmp";
  const Bytes original = pagetest::makePage({3000, 2000, 24}, 35);
  pagetest::writeFile(page, original);
  platform::setUi(std::make_shared<platform::RecordingUi>());
  const int status = inChild([&] {
    std::atomic<bool> done{false};
    std::thread shrinker([&] {
      // Short half the time, so that a transform under way meets the page short.
      while (!done.load()) {
        std::filesystem::resize_file(page, 1000);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        std::filesystem::resize_file(page, original.size());
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
    });
    for (int round = 0; round < 10; ++round) {
      for (const NamedTransform& t : kTransforms) {
        // Each starts on the whole page, which then shrinks under it.
        while (std::filesystem::file_size(page) != original.size()) std::this_thread::yield();
        try {
          t.run(page.c_str(), nullptr);
        } catch (const platform::FileException&) {
        }
      }
    }
    done = true;
    shrinker.join();
  });
  platform::setUi(nullptr);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

void writeText(const char* path, const std::string& text) { std::ofstream(path) << text; }

constexpr int kSkipped = 77;

// Every transform into a file system without room for the result returns 0
// and leaves the page and its directory as they were. Runs in the child.
int transformsIntoAFullDirectory(const std::filesystem::path& directory, const Bytes& original) {
  const auto page = directory / "page.bmp";
  int failures = 0;
  for (const NamedTransform& t : kTransforms) {
    if (t.run(page.c_str(), nullptr) != 0) ++failures;
    if (pagetest::readFile(page) != original) ++failures;
    if (std::distance(std::filesystem::directory_iterator(directory), {}) != 1) ++failures;
  }
  return failures;
}

TEST(TransformFullDiskTest, NoRoomForTheResultLeavesThePageUntouched) {
  pagetest::ScratchDirectory dir;
  const auto small = dir / "small";
  std::filesystem::create_directory(small);
  const Bytes original = pagetest::makePage({1000, 800, 24}, 31);  // 2.4 MB of a 3 MB file system
  platform::setUi(std::make_shared<platform::RecordingUi>());
  const int status = inChild([&] {
    const uid_t uid = ::getuid();
    const gid_t gid = ::getgid();
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) ::_exit(kSkipped);
    writeText("/proc/self/setgroups", "deny");
    writeText("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1");
    writeText("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1");
    if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) ::_exit(kSkipped);
    if (::mount("tmpfs", small.c_str(), "tmpfs", 0, "size=3m") != 0) ::_exit(kSkipped);
    pagetest::writeFile(small / "page.bmp", original);
    ::_exit(transformsIntoAFullDirectory(small, original));
  });
  platform::setUi(nullptr);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == kSkipped) GTEST_SKIP() << "no private tmpfs here (user namespaces refused)";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "failed checks";
}

// The same through a file-size limit, which every machine allows.
TEST(TransformFullDiskTest, AFileSizeLimitLeavesThePageUntouched) {
  pagetest::ScratchDirectory dir;
  const auto pages = dir / "pages";
  std::filesystem::create_directory(pages);
  const Bytes original = pagetest::makePage({1000, 800, 24}, 32);
  pagetest::writeFile(pages / "page.bmp", original);
  platform::setUi(std::make_shared<platform::RecordingUi>());
  const int status = inChild([&] {
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{original.size() / 2, original.size() / 2};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(kSkipped);
    ::_exit(transformsIntoAFullDirectory(pages, original));
  });
  platform::setUi(nullptr);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "failed checks";
}

// A large page whose result just fits, with no room for anything more, is turned
// all the same.
TEST(TransformFullDiskTest, NoRoomForScratchSpaceStillTurnsTheLargePage) {
  pagetest::ScratchDirectory dir;
  const auto page = dir / "page.bmp";
  const Bytes original = pagetest::makePage({1367, 1001, 24}, 33);
  const pagetest::Picture before = pagetest::decodeColours(original);
  platform::setUi(std::make_shared<platform::RecordingUi>());
  const int status = inChild([&] {
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{original.size() + 4096, original.size() + 4096};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(kSkipped);
    int failures = 0;
    using Expected = pagetest::Picture (*)(const pagetest::Picture&);
    const std::pair<TransformFunction, Expected> turns[] = {{DoRotateBmpFileL90, pagetest::rotatedLeft},
                                                            {DoRotateBmpFileR90, pagetest::rotatedRight}};
    for (const auto& [run, expected] : turns) {
      pagetest::writeFile(page, original);
      if (run(page.c_str(), nullptr) != 1) ++failures;
      if (pagetest::decodeColours(pagetest::readFile(page)) != expected(before)) ++failures;
    }
    ::_exit(failures);
  });
  platform::setUi(nullptr);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "failed checks";
}

// The address space a sanitizer reserves for itself leaves no room for a limit.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSpaceLimitsWork = false;
#elif defined(__has_feature)
constexpr bool kAddressSpaceLimitsWork = !__has_feature(address_sanitizer);
#else
constexpr bool kAddressSpaceLimitsWork = true;
#endif

// Bytes of address space this process holds now.
rlim_t addressSpaceInUse() {
  std::ifstream statm("/proc/self/statm");
  rlim_t pages = 0;
  statm >> pages;
  return pages * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE));
}

// A process whose address space cannot take a large page whole (a host under
// ulimit -v) still transforms it, a block or band of lines at a time (a quarter
// turn then writes the result's runs one by one); the bands join up whatever the
// depth, the direction and the orientation.
TEST(TransformAddressSpaceTest, NoRoomForTheWholePageStillTransformsIt) {
  if (!kAddressSpaceLimitsWork) GTEST_SKIP() << "the sanitizer's reservations leave no room for a limit";
  using Expected = pagetest::Picture (*)(const pagetest::Picture&);
  struct Case {
    const char* name;
    TransformFunction run;
    Expected expected;
  };
  constexpr Case kTurns[] = {{"L90", DoRotateBmpFileL90, pagetest::rotatedLeft},
                             {"R90", DoRotateBmpFileR90, pagetest::rotatedRight}};
  constexpr Case kAll[] = {{"L90", DoRotateBmpFileL90, pagetest::rotatedLeft},
                           {"R90", DoRotateBmpFileR90, pagetest::rotatedRight},
                           {"180", DoRotateBmpFile180, pagetest::rotatedHalf},
                           {"VMirror", DoVMirror, pagetest::mirroredVertically},
                           {"HMirror", DoHMirror, pagetest::mirroredHorizontally}};
  // Each more than the 10 MB the limit leaves.
  const std::pair<pagetest::PageSpec, std::span<const Case>> pages[] = {
      {{2400, 2200, 24}, kAll},         {{2551, 2101, 24, true}, kTurns},
      {{4001, 4001, 8}, kTurns},        {{4001, 4001, 8, true}, kTurns}};
  pagetest::ScratchDirectory dir;
  const auto page = dir / "page.bmp";
  platform::setUi(std::make_shared<platform::RecordingUi>());
  for (const auto& [spec, cases] : pages) {
    const Bytes original = pagetest::makePage(spec, 34);
    const pagetest::Picture before = pagetest::decodeColours(original);
    for (const Case& t : cases) {
      SCOPED_TRACE(std::string(t.name) + " " + std::to_string(spec.bits) + (spec.topDown ? " top-down" : ""));
      pagetest::writeFile(page, original);
      const int status = inChild([&] {
        const rlim_t room = addressSpaceInUse() + (rlim_t{10} << 20);
        const rlimit limit{room, room};
        if (::setrlimit(RLIMIT_AS, &limit) != 0) ::_exit(kSkipped);
        ::_exit(t.run(page.c_str(), nullptr) == 1 ? 0 : 1);
      });
      ASSERT_TRUE(WIFEXITED(status));
      if (WEXITSTATUS(status) == kSkipped) GTEST_SKIP() << "no address space limit may be set";
      EXPECT_EQ(WEXITSTATUS(status), 0) << "the transform failed";
      EXPECT_TRUE(pagetest::decodeColours(pagetest::readFile(page)) == t.expected(before));
    }
  }
  platform::setUi(nullptr);
}

}  // namespace
