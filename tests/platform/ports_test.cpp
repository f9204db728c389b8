/*
 * Tests PrinterPortLock, which claims a printer port by its name (LPT1 to LPT3) so that no other
 * lock object or process can hold it at the same time. Without a port device the claim is a lock
 * file under XDG_RUNTIME_DIR/pelvane or, failing that, the system directory. With a device, the
 * device itself is locked. The fixture points both directories into a temporary directory and
 * skips when the machine has real port devices.
 */
#include "platform/ports.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support.h"

namespace platform {
namespace {

namespace fs = std::filesystem;
using test::ScopedEnv;
using test::TemporaryDir;

// These tests claim through lock files; a machine with real printer ports would
// claim the devices instead.
bool hasPortDevice(int index) {
  // Checks both the printer device and the ppdev device names for the given kernel port index.
  for (const char* prefix : {"/dev/lp", "/dev/parport"})
    if (fs::exists(prefix + std::to_string(index))) return true;
  return false;
}

class PortLockTest : public ::testing::Test {
 protected:
  // Kernel ports 0 to 2 correspond to LPT1 to LPT3.
  void SetUp() override {
    for (int i = 0; i < 3; ++i)
      if (hasPortDevice(i)) GTEST_SKIP() << "this machine has printer port devices";
  }

  TemporaryDir dir_;
  // These members are declared after dir_, so they are built once its path exists and restored
  // before it is removed.
  ScopedEnv runtime_{"XDG_RUNTIME_DIR", dir_.path().string()};
  ScopedEnv system_{"PELVANE_SYSTEM_DIR", (dir_ / "system").string()};
};

// Names match without regard to case, so "lpt1" is denied while LPT1 is held. The moved-to lock
// keeps the claim, and only its release frees LPT1.
TEST_F(PortLockTest, ClaimIsExclusiveUntilReleased) {
  PrinterPortLock first;
  EXPECT_EQ(first.claim("LPT1"), PortClaim::Held);
  EXPECT_TRUE(first.held());
  EXPECT_TRUE(fs::exists(dir_ / "pelvane/LPT1.lock"));

  PrinterPortLock second;
  EXPECT_EQ(second.claim("lpt1"), PortClaim::AccessDenied);
  EXPECT_FALSE(second.held());
  EXPECT_EQ(second.claim("LPT2"), PortClaim::Held);

  PrinterPortLock moved = std::move(first);
  EXPECT_FALSE(first.held());
  EXPECT_EQ(PrinterPortLock().claim("LPT1"), PortClaim::AccessDenied);
  moved.release();
  EXPECT_EQ(PrinterPortLock().claim("LPT1"), PortClaim::Held);
}

// A lock folder that cannot be written moves the lock to the next that can: the
// claim still excludes every other claimant.
TEST_F(PortLockTest, AnUnwritableLockFolderNeverSkipsTheLock) {
  // Neither folder can be created under /dev/null. The claim must never come back Missing, which
  // would leave the port unlocked. If it is Held, a forked child's claim must be denied, and the
  // child reports this through its exit status.
  const ScopedEnv runtime{"XDG_RUNTIME_DIR", "/dev/null/runtime"};
  const ScopedEnv system{"PELVANE_SYSTEM_DIR", "/dev/null/system"};
  PrinterPortLock first;
  const PortClaim claim = first.claim("LPT2");
  ASSERT_NE(claim, PortClaim::Missing) << "the port was left unlocked";
  if (claim == PortClaim::AccessDenied) GTEST_SKIP() << "no lock folder can be written here";
  const pid_t child = ::fork();
  if (child == 0) ::_exit(PrinterPortLock().claim("LPT2") == PortClaim::AccessDenied ? 0 : 1);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "another process got the port";
}

TEST_F(PortLockTest, PortBusyInAnotherProcess) {
  // The child claims LPT3, reports 'y' or 'n' through ready, then blocks on done until the parent
  // has checked that LPT3 is denied. Once the child has exited, the claim succeeds, so the lock
  // ends with the process that held it.
  int ready[2];
  int done[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(done), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    PrinterPortLock lock;
    const char held = lock.claim("LPT3") == PortClaim::Held ? 'y' : 'n';
    char ignored;
    if (::write(ready[1], &held, 1) != 1 || ::read(done[0], &ignored, 1) < 0) ::_exit(1);
    ::_exit(0);
  }
  char held = 0;
  ASSERT_EQ(::read(ready[0], &held, 1), 1);
  EXPECT_EQ(held, 'y');
  EXPECT_EQ(PrinterPortLock().claim("LPT3"), PortClaim::AccessDenied);

  ASSERT_EQ(::write(done[1], "x", 1), 1);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_EQ(PrinterPortLock().claim("LPT3"), PortClaim::Held);
  for (int fd : {ready[0], ready[1], done[0], done[1]}) ::close(fd);
}

TEST_F(PortLockTest, LockFilesLiveInTheSystemDirectoryWithoutARuntimeDirectory) {
  // With no runtime directory set, the lock file lands directly in the system directory.
  ScopedEnv noRuntime("XDG_RUNTIME_DIR", std::nullopt);
  PrinterPortLock lock;
  EXPECT_EQ(lock.claim("LPT2"), PortClaim::Held);
  EXPECT_TRUE(fs::exists(dir_ / "system/LPT2.lock"));
}

TEST_F(PortLockTest, MissingPortsAndUnusableFolders) {
  PrinterPortLock lock;
  // Only LPT1 to LPT3 exist, so every other name, including an empty one, is Missing.
  for (const char* name : {"LPT4", "LPT0", "COM1", "LPT", ""}) EXPECT_EQ(lock.claim(name), PortClaim::Missing) << name;
  // An unusable runtime folder is no missing port: the lock moves to the system directory.
  test::writeFile(dir_ / "not-a-directory", "");
  ScopedEnv unusable("XDG_RUNTIME_DIR", (dir_ / "not-a-directory").string());
  EXPECT_EQ(lock.claim("LPT1"), PortClaim::Held);
  EXPECT_TRUE(fs::exists(dir_ / "system" / "LPT1.lock"));
}

// LPTn is the kernel's port n-1: its lock is that port's printer device when there is
// one, else its ppdev device, and no lock file is made for it.
TEST_F(PortLockTest, APortWithADeviceIsLockedOnItsOwnDevice) {
  // Worked case: LPT2 is kernel port 1, which has no lp1, so parport1 is locked. LPT3 is port 2,
  // which has lp2, so lp2 is locked and parport2 is left alone. No lock files are made.
  const fs::path devices = dir_ / "dev";
  fs::create_directories(devices);
  for (const char* device : {"parport1", "lp2", "parport2"}) test::writeFile(devices / device, "");
  const ScopedEnv folder("PELVANE_DEVICE_DIR", devices.string());
  PrinterPortLock lpt2, lpt3;
  EXPECT_EQ(lpt2.claim("LPT2"), PortClaim::Held);
  EXPECT_EQ(lpt3.claim("LPT3"), PortClaim::Held);
  EXPECT_FALSE(fs::exists(dir_ / "pelvane/LPT2.lock"));
  EXPECT_FALSE(fs::exists(dir_ / "pelvane/LPT3.lock"));
  // Which files are locked, seen from another process.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const auto locked = [&](const char* device) {
      const int fd = ::open((devices / device).c_str(), O_RDONLY);
      // The child opens the file on its own, so a flock held by the parent makes this non-blocking
      // attempt fail. A failure here is what counts as locked.
      const bool taken = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0;
      ::close(fd);
      return taken;
    };
    ::_exit(locked("parport1") && locked("lp2") && !locked("parport2") ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
      << "LPT2 locks parport1, LPT3 locks lp2 and leaves parport2";
  // The port table maps LPT3 to base 0x3BC and base 0x278 to LPT2, and has no port at 0x300.
  ASSERT_NE(platform::parallelPortNamed("lpt3"), nullptr);
  EXPECT_EQ(platform::parallelPortNamed("lpt3")->base, 0x3BC);
  ASSERT_NE(platform::parallelPortAt(0x278), nullptr);
  EXPECT_EQ(platform::parallelPortAt(0x278)->name, "LPT2");
  EXPECT_EQ(platform::parallelPortAt(0x300), nullptr);
}

}  // namespace
}  // namespace platform
