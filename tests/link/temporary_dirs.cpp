// Nothing these tests do reaches the user's own directories: the system, runtime and
// data directories point into one temporary directory for the whole run.

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

#include "tests/support/temporary_dir.h"

namespace {

class TemporaryDirectories : public ::testing::Environment {
 public:
  void SetUp() override {
    root_.emplace("pelvane-link");
    for (const char* name : {"PELVANE_SYSTEM_DIR", "XDG_RUNTIME_DIR", "XDG_DATA_HOME", "XDG_CONFIG_HOME"}) {
      ::setenv(name, root_->path().c_str(), 1);
    }
  }
  void TearDown() override { root_.reset(); }

 private:
  std::optional<pelvane::test::TemporaryDir> root_;
};

[[maybe_unused]] ::testing::Environment* const temporaryDirectories =
    ::testing::AddGlobalTestEnvironment(new TemporaryDirectories);

}  // namespace
