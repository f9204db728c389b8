/*
 * Tests how Module::load resolves a module name against a module directory. Case is ignored, a
 * .dll name also tries the .so stem, and a backslash acts as a path separator. Relative paths may
 * not leave the directory, the current directory is never searched, and names that are not found
 * fall back to the ordinary library search. The fixture copies the test module
 * PLATFORM_TEST_MODULE under several names, and answerOf calls its exported function, which must
 * return 42.
 */
#include "platform/module.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include "support.h"

namespace platform {
namespace {

namespace fs = std::filesystem;
using test::TemporaryDir;

// Yields -1 when the symbol is missing, so a module without the export can never pass as 42.
int answerOf(const Module& module) {
  auto* answer = reinterpret_cast<int (*)()>(module.symbol("pelvane_test_answer"));
  return answer ? answer() : -1;
}

// A module directory as a profile might name things in it.
class ModuleTest : public ::testing::Test {
 protected:
  // "sub" is created first so that the copy to sub/Inner.so has a directory to land in. notes.so
  // is plain text, there to make a load fail.
  void SetUp() override {
    fs::create_directory(dir_ / "sub");
    for (const char* name : {"MixedCase.so", "Windows.Dll", "sub/Inner.so"})
      fs::copy_file(PLATFORM_TEST_MODULE, dir_ / name);
    test::writeFile(dir_ / "notes.so", "this is not a shared object\n");
  }

  TemporaryDir dir_;
};

// Every spelling below must reach a copy of the test module; an absent export must still give
// nullptr.
TEST_F(ModuleTest, NamesResolveAsOnTheOriginalPlatform) {
  const struct {
    std::string name;
  } loadable[] = {
      {"MixedCase.so"},          // exact
      {"mixedcase.SO"},          // case ignored in the directory
      {"MIXEDCASE.DLL"},         // .dll tries the .so stem
      {"windows.dll"},           // a .dll file itself
      {"sub/Inner.so"},          // relative path: against the directory
      {"sub\\Inner.so"},         // the original separator
      {"sub/Inner.dll"},         // a path also tries the .so stem
      {(dir_ / "MixedCase.so").string()},
  };
  for (const auto& c : loadable) {
    Module module = Module::load(c.name, dir_.path());
    ASSERT_TRUE(module) << c.name << ": " << module.error();
    EXPECT_EQ(answerOf(module), 42) << c.name;
    EXPECT_EQ(module.symbol("not_exported"), nullptr);
  }
}

// libc.so.6 is not in the module directory, so only the ordinary search can find it.
TEST_F(ModuleTest, FallsBackToTheOrdinarySearch) {
  Module module = Module::load("libc.so.6", dir_.path());
  ASSERT_TRUE(module) << module.error();
  EXPECT_NE(module.symbol("strlen"), nullptr);
}

// Each error must name what failed. "NOTES.dll" failing on "notes.so" shows that case folding and
// the .so stem were applied before the load failed.
TEST_F(ModuleTest, FailuresSayWhy) {
  const struct {
    const char* name;
    const char* mentions;
  } cases[] = {
      {"notes.so", "notes.so"},
      {"NOTES.dll", "notes.so"},
      {"absent.dll", "absent"},
      {"sub/absent.so", "absent"},
      {"", "no module name"},
  };
  for (const auto& c : cases) {
    Module module = Module::load(c.name, dir_.path());
    EXPECT_FALSE(module) << c.name;
    EXPECT_NE(module.error().find(c.mentions), std::string::npos) << c.name << ": " << module.error();
  }
}

// A module named by a relative path loads only from inside the module directory.
TEST_F(ModuleTest, RelativePathsStayInsideTheModuleDirectory) {
  // The module directory is "sub", so each "../" form would escape it, while "x/../Inner.so" stays
  // inside once the path is resolved.
  const fs::path modules = dir_ / "sub";
  for (const char* name : {"../MixedCase.so", "..\\MixedCase.so", "./../MixedCase.so", "x/../../MixedCase.so"}) {
    Module module = Module::load(name, modules);
    EXPECT_FALSE(module) << name;
    EXPECT_NE(module.error().find("inside the module directory"), std::string::npos) << name << ": " << module.error();
  }
  Module inside = Module::load("x/../Inner.so", modules);
  ASSERT_TRUE(inside) << inside.error();
  EXPECT_EQ(answerOf(inside), 42);
  EXPECT_TRUE(Module::load((dir_ / "MixedCase.so").string(), modules)) << "an absolute path is the user's own choice";
}

// The current directory holds the modules, yet loading against another directory or no directory
// must still fail. The current directory is restored at the end; only EXPECTs come before that, so
// it is always reached.
TEST_F(ModuleTest, NeverLooksInTheCurrentDirectory) {
  TemporaryDir elsewhere;
  const fs::path previous = fs::current_path();
  fs::current_path(dir_.path());
  for (const char* name : {"MixedCase.so", "./MixedCase.so", "sub/Inner.so"}) {
    Module module = Module::load(name, elsewhere.path());
    EXPECT_FALSE(module) << name;
    EXPECT_FALSE(Module::load(name, {})) << name;
  }
  fs::current_path(previous);
}

// A moved-from Module and a released one both test false, and symbol lookups on them give nullptr.
TEST_F(ModuleTest, ReleaseAndMove) {
  Module module = Module::load("MixedCase.so", dir_.path());
  ASSERT_TRUE(module);
  Module moved = std::move(module);
  EXPECT_FALSE(module);
  EXPECT_EQ(answerOf(moved), 42);
  moved.release();
  EXPECT_FALSE(moved);
  EXPECT_EQ(moved.symbol("pelvane_test_answer"), nullptr);
}

}  // namespace
}  // namespace platform
