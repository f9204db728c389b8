// q480x.conf: its lines, and where it is found.

#include "sane/config.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace sane_q480x {
namespace {

// Counts each complaint parseConfig reports; it is reset before every case.
int complaints = 0;
void countComplaint(const std::string&) { ++complaints; }

TEST(Config, ReadsTheVirtualScannerSwitchAndThePorts) {
  const struct {
    const char* text;
    bool virtualScanner;
    std::vector<std::uint16_t> ports;
    int complaints;
  } cases[] = {
      {"", true, {}, 0},
      {"# comment only\n\n", true, {}, 0},
      {"virtual-scanner off\nport lpt2\n  port lpt3  # the third\n", false, {0x278, 0x3BC}, 0},
      {"virtual-scanner maybe\nport lpt9\nport\nvirtual-scanner on extra\n", true, {}, 4},
  };
  // Empty or comment-only text keeps the defaults: virtual scanner on, no ports. In the fourth
  // case each of the four bad lines complains once and is ignored.
  for (const auto& c : cases) {
    complaints = 0;
    std::istringstream in(c.text);
    const BackendConfig config = parseConfig(in, countComplaint);
    EXPECT_EQ(config.virtualScanner, c.virtualScanner) << c.text;
    EXPECT_EQ(config.ports, c.ports) << c.text;
    EXPECT_EQ(complaints, c.complaints) << c.text;
  }
  // portName maps a known address to its name, and an unknown one to "".
  EXPECT_EQ(portName(0x378), "lpt1");
  EXPECT_EQ(portName(0x123), "");
}

TEST(Config, IsFoundInTheFirstListedDirectoryThatHasIt) {
  namespace fs = std::filesystem;
  const fs::path root = fs::path(testing::TempDir()) / "q480x-config-test";
  // Removes leftovers from an earlier run, so only these files exist.
  fs::remove_all(root);
  fs::create_directories(root / "empty");
  fs::create_directories(root / "first");
  fs::create_directories(root / "second");
  std::ofstream(root / "first" / "q480x.conf") << "virtual-scanner off\n";
  std::ofstream(root / "second" / "q480x.conf") << "\n";
  const std::string empty = (root / "empty").string(), first = (root / "first").string(),
                    second = (root / "second").string();
  // Directories are searched left to right, and one without the file is skipped.
  EXPECT_EQ(findConfigFile((empty + ":" + first + ":" + second).c_str()), root / "first" / "q480x.conf");
  EXPECT_EQ(findConfigFile((empty + ":" + second).c_str()), root / "second" / "q480x.conf");
  // Without a trailing ':', only the listed directories are searched.
  EXPECT_EQ(findConfigFile(empty.c_str()), std::nullopt) << "no default directories without a trailing ':'";
  fs::remove_all(root);
}

}  // namespace
}  // namespace sane_q480x
