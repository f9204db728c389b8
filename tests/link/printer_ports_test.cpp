/*
 * Tests the module-wide printer-port claim (ClaimPrinterPorts, PrinterPortsHeld,
 * ReleasePrinterPorts) against platform::PrinterPortLock, both in this process and in forked ones.
 * SetUp points both environment variables at a fresh temporary directory. A forked holder takes
 * one port, reports through one pipe, and blocks on a second pipe until endHolder closes its write
 * end.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "link/printer_ports.h"
#include "platform/ports.h"
#include "tests/support/temporary_dir.h"

namespace q480x {
namespace {

namespace fs = std::filesystem;

// Locks live in a directory of the test's own.
class PrinterPortsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    directory_.emplace("pelvane-link-ports");
    ::setenv("XDG_RUNTIME_DIR", directory_->path().c_str(), 1);
    ::setenv("PELVANE_SYSTEM_DIR", directory_->path().c_str(), 1);
  }
  void TearDown() override {
    // Releases the module's ports and ends any holder still running before the directory is
    // removed.
    ReleasePrinterPorts();
    if (holder_ > 0) endHolder();
    directory_.reset();
  }

  // Another process takes `port` and keeps it until endHolder().
  void holdInAnotherProcess(const char* port) {
    // ready carries the child's one-byte result to the parent; finish stays open until endHolder,
    // and the child's blocking read on it returns when it closes.
    int ready[2];
    int finish[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(finish), 0);
    holder_ = ::fork();
    ASSERT_GE(holder_, 0);
    if (holder_ == 0) {
      ::close(ready[0]);
      ::close(finish[1]);
      platform::PrinterPortLock lock;
      // The child reports 'y' only when the claim is Held, then waits with the lock object still
      // alive; _exit keeps the child from running the test framework's exit handlers.
      const char held = lock.claim(port) == platform::PortClaim::Held ? 'y' : 'n';
      [[maybe_unused]] auto written = ::write(ready[1], &held, 1);
      char done;
      [[maybe_unused]] auto read = ::read(finish[0], &done, 1);
      ::_exit(0);
    }
    ::close(ready[1]);
    ::close(finish[0]);
    finish_ = finish[1];
    char held = 0;
    // The parent waits for the child's answer, so the port is held before the test goes on.
    ASSERT_EQ(::read(ready[0], &held, 1), 1);
    ::close(ready[0]);
    ASSERT_EQ(held, 'y');
  }

  void endHolder() {
    ::close(finish_);
    int status = 0;
    ::waitpid(holder_, &status, 0);
    holder_ = -1;
  }

  std::optional<pelvane::test::TemporaryDir> directory_;
  pid_t holder_ = -1;
  int finish_ = -1;
};

TEST_F(PrinterPortsTest, ThePortsAreHeldUntilReleased) {
  ASSERT_TRUE(ClaimPrinterPorts());
  EXPECT_TRUE(PrinterPortsHeld());
  EXPECT_TRUE(ClaimPrinterPorts()) << "ports this process holds stay held";
  ReleasePrinterPorts();
  EXPECT_FALSE(PrinterPortsHeld());
}

TEST_F(PrinterPortsTest, APortHeldElsewhereFailsTheClaimAndLetsTheOthersGo) {
  holdInAnotherProcess("LPT2");
  // With LPT2 held elsewhere the whole claim fails, and LPT1, taken on the way, must be free
  // again.
  EXPECT_FALSE(ClaimPrinterPorts());
  EXPECT_FALSE(PrinterPortsHeld());
  platform::PrinterPortLock first;
  EXPECT_EQ(first.claim("LPT1"), platform::PortClaim::Held) << "LPT1 was let go";
  first.release();

  endHolder();
  EXPECT_TRUE(ClaimPrinterPorts());
}

TEST_F(PrinterPortsTest, WhileTheModuleHoldsThePortsNoOneElseGetsThem) {
  ASSERT_TRUE(ClaimPrinterPorts());
  const pid_t other = ::fork();
  ASSERT_GE(other, 0);
  if (other == 0) {
    platform::PrinterPortLock lock;
    ::_exit(lock.claim("LPT3") == platform::PortClaim::AccessDenied ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(other, &status, 0), other);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

}  // namespace
}  // namespace q480x
