// Nothing these tests do reaches the user's own directories: the system, runtime and
// data directories point into one temporary directory for the whole run.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

class TemporaryDirectories : public ::testing::Environment {
 public:
  void SetUp() override {
    char pattern[] = "/tmp/pelvane-link-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    root_ = pattern;
    for (const char* name : {"PELVANE_SYSTEM_DIR", "XDG_RUNTIME_DIR", "XDG_DATA_HOME", "XDG_CONFIG_HOME"}) {
      ::setenv(name, root_.c_str(), 1);
    }
  }
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }

 private:
  std::string root_;
};

[[maybe_unused]] ::testing::Environment* const temporaryDirectories =
    ::testing::AddGlobalTestEnvironment(new TemporaryDirectories);

}  // namespace
