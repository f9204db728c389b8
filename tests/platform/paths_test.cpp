/*
 * Tests where the platform puts its directories and how it reads free disk space. systemDirectory
 * and userDataDirectory pick a path from environment variables in a fixed order and create it.
 * libraryDirectory finds the folder of the shared object holding a given address. ScopedEnv
 * restores each variable at the end of its scope, so the nested blocks test each order of
 * precedence in turn.
 */
#include "platform/paths.h"

#include <gtest/gtest.h>

#include "support.h"

namespace platform {
namespace {

namespace fs = std::filesystem;
using test::ScopedEnv;
using test::TemporaryDir;

// Precedence traced: PELVANE_SYSTEM_DIR is used as given. Without it, XDG_CONFIG_HOME plus
// "pelvane" is used. A relative XDG_CONFIG_HOME is ignored in favour of HOME/.config/pelvane.
TEST(Paths, SystemDirectoryFollowsTheEnvironmentAndIsCreated) {
  TemporaryDir dir;
  ScopedEnv home("HOME", dir.path().string());
  {
    ScopedEnv own("PELVANE_SYSTEM_DIR", (dir / "own/system").string());
    EXPECT_EQ(systemDirectory(), dir / "own/system");
    EXPECT_TRUE(fs::is_directory(dir / "own/system"));
  }
  ScopedEnv noOwn("PELVANE_SYSTEM_DIR", std::nullopt);
  {
    ScopedEnv config("XDG_CONFIG_HOME", (dir / "config").string());
    EXPECT_EQ(systemDirectory(), dir / "config/pelvane");
    EXPECT_TRUE(fs::is_directory(dir / "config/pelvane"));
  }
  ScopedEnv relative("XDG_CONFIG_HOME", "relative/config");
  EXPECT_EQ(systemDirectory(), dir / ".config/pelvane");
}

// XDG_DATA_HOME plus "pelvane" wins when set; otherwise HOME/.local/share/pelvane, which is
// created.
TEST(Paths, UserDataDirectoryFollowsTheEnvironmentAndIsCreated) {
  TemporaryDir dir;
  ScopedEnv home("HOME", dir.path().string());
  {
    ScopedEnv data("XDG_DATA_HOME", (dir / "data").string());
    EXPECT_EQ(userDataDirectory(), dir / "data/pelvane");
  }
  ScopedEnv noData("XDG_DATA_HOME", std::nullopt);
  EXPECT_EQ(userDataDirectory(), dir / ".local/share/pelvane");
  EXPECT_TRUE(fs::is_directory(dir / ".local/share/pelvane"));
}

TEST(Paths, LibraryDirectoryIsWhereTheSharedObjectLies) {
  // The address of systemDirectory lies inside the platform library, so its folder must hold
  // libpelvane-platform.so.
  const fs::path directory = libraryDirectory(reinterpret_cast<const void*>(&systemDirectory));
  EXPECT_TRUE(fs::exists(directory / "libpelvane-platform.so")) << directory;
}

// A path that does not exist yet, and a relative path, must both still report the space of a
// filesystem that exists.
TEST(Paths, FreeDiskSpace) {
  TemporaryDir dir;
  EXPECT_GT(freeDiskSpace(dir.path()), 0u);
  EXPECT_GT(freeDiskSpace(dir / "not/yet/page.bmp"), 0u);
  EXPECT_GT(freeDiskSpace("relative-page.bmp"), 0u);
}

}  // namespace
}  // namespace platform
