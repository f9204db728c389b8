// A host's profile edits, read back by Pelvane's own profile reader.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "hosts/host_profile.h"
#include "platform/profile.h"
#include "support/without_waiting.h"

namespace {

namespace fs = std::filesystem;

struct EditCase {
  const char* name;
  const char* before;
  const char* after;
};

TEST(HostProfile, AnEntryIsReplacedOrAddedAndEverythingElseKept) {
  const EditCase cases[] = {
      {"empty file", "", "[Untitle_SET]\nTop=150\n"},
      {"key in another case", "[untitle_set]\n  top = 7 \nLeft=1\n", "[untitle_set]\nTop=150\nLeft=1\n"},
      {"first of two keys", "[Untitle_SET]\nTop=1\nTop=2\n", "[Untitle_SET]\nTop=150\nTop=2\n"},
      {"added before the blank line that ends its section", "; kept\n[Untitle_SET]\nLeft=1\n\n[Other]\nTop=9\n",
       "; kept\n[Untitle_SET]\nLeft=1\nTop=150\n\n[Other]\nTop=9\n"},
      {"commented key is not the key", "[Untitle_SET]\n;Top=1\n", "[Untitle_SET]\n;Top=1\nTop=150\n"},
      {"new section after the others", "[Other]\nTop=9", "[Other]\nTop=9\n[Untitle_SET]\nTop=150\n"},
      {"CRLF line ends stay", "[Untitle_SET]\r\nTop=1\r\n", "[Untitle_SET]\r\nTop=150\r\n"},
  };
  for (const EditCase& c : cases) {
    const std::string edited = pelvane_scan::withProfileEntry(c.before, "Untitle_SET", "Top", "150");
    EXPECT_EQ(edited, c.after) << c.name;
    EXPECT_EQ(pelvane_scan::profileEntry(edited, "UNTITLE_SET", "TOP"), "150") << c.name;
  }
  EXPECT_EQ(pelvane_scan::profileEntry("[A]\nB=1\n", "A", "C"), std::nullopt);
  EXPECT_EQ(pelvane_scan::profileEntry("[A]\nB=1\n", "B", "B"), std::nullopt);
}

// A FIFO of the profile's name is no profile: refused without waiting.
TEST(HostProfile, AFifoIsNoProfile) {
  const fs::path dir = fs::temp_directory_path() / ("pelvane-host-fifo-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  ASSERT_EQ(::mkfifo((dir / "Quillet.INI").c_str(), 0600), 0);
  EXPECT_TRUE(trueWithoutWaiting([&] { return !pelvane_scan::HostProfile(dir / "Quillet.INI").load(); }));
  fs::remove_all(dir);
}

TEST(HostProfile, PelvaneReadsWhatTheHostSaved) {
  const fs::path dir = fs::temp_directory_path() / ("host-profile-" + std::to_string(getpid()));
  fs::remove_all(dir);
  const fs::path file = dir / "Quillet.INI";
  platform::Profile pelvanes(file);
  ASSERT_TRUE(pelvanes.writeString("Scan Settings", "Current Setting", "Cards"));
  ASSERT_TRUE(pelvanes.writeInt("Cards_SET", "Top", 5));

  pelvane_scan::HostProfile host(file);
  ASSERT_TRUE(host.load());
  EXPECT_EQ(host.read("scan settings", "current setting"), "Cards");
  host.write("Cards_SET", "Top", "220");
  host.write("Cards_SET", "Right", "620");
  ASSERT_TRUE(host.save());

  EXPECT_EQ(pelvanes.readInt("Cards_SET", "Top", -1), 220);
  EXPECT_EQ(pelvanes.readInt("Cards_SET", "Right", -1), 620);
  EXPECT_EQ(pelvanes.readString("Scan Settings", "Current Setting", ""), "Cards");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1) << "no file left beside it";

  if (geteuid() != 0) {  // a directory it cannot write into: a failure, and the file as it was
    fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec);
    host.write("Cards_SET", "Top", "1");
    EXPECT_FALSE(host.save());
    fs::permissions(dir, fs::perms::owner_all);
    EXPECT_EQ(pelvanes.readInt("Cards_SET", "Top", -1), 220);
  }
  fs::remove_all(dir);
}

}  // namespace
