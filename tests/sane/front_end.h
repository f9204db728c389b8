#pragma once

// Running Debian's scanimage (and saned) against the built backend: a scratch SANE
// configuration naming only q480x, the backend found through LD_LIBRARY_PATH, and
// a system directory of its own for the calibration.

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace sane_test {

using Environment = std::vector<std::pair<std::string, std::string>>;

struct Outcome {
  int exitCode = -1;  // -1 when it did not exit by itself
  std::string out;    // standard error
};

class FrontEnd {
 public:
  // Makes `root`-<pid> afresh with its configuration and system directories.
  explicit FrontEnd(const std::filesystem::path& root);

  const std::filesystem::path& root() const { return root_; }
  const std::filesystem::path& systemDir() const { return systemDir_; }

  // Starts scanimage with `arguments`, its standard output into `output` when given.
  pid_t start(const std::vector<std::string>& arguments, const Environment& extra,
              const std::filesystem::path& output = {}) const;
  // Waits up to `seconds` for a started run; kills it when it takes longer.
  Outcome finish(pid_t pid, int seconds = 120) const;
  Outcome scanimage(const std::vector<std::string>& arguments, const Environment& extra = {},
                const std::filesystem::path& output = {}) const;

  // Calibrates with the white sheet through the backend's button; true when it worked.
  bool calibrate() const;

 private:
  std::filesystem::path root_;
  std::filesystem::path configDir_;
  std::filesystem::path systemDir_;
};

// A front end a whole test suite shares, in `root`: this process uses its system
// directory too, so the port locks of the test's own processes lie where the
// backend's do. Close removes its directories.
FrontEnd* openSharedFrontEnd(const std::filesystem::path& root);
void closeSharedFrontEnd(FrontEnd*& frontEnd);

// True when a process of its own can claim the printer port `port` ("LPT1") now.
bool anotherProcessCanClaim(const char* port);

}  // namespace sane_test
