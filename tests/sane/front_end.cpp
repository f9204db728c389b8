#include "front_end.h"

#include <fcntl.h>
#include <sys/file.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "platform/paths.h"

namespace sane_test {

namespace fs = std::filesystem;

// Each test process has its own directories, so tests may run side by side.
FrontEnd::FrontEnd(const fs::path& root)
    : root_(root.string() + "-" + std::to_string(getpid())), configDir_(root_ / "config"),
      systemDir_(root_ / "system") {
  fs::remove_all(root_);
  fs::create_directories(configDir_ / "dll.d");
  fs::create_directories(systemDir_);
  std::ofstream(configDir_ / "dll.conf") << "";
  std::ofstream(configDir_ / "dll.d" / "q480x") << "q480x\n";
}

pid_t FrontEnd::start(const std::vector<std::string>& arguments, const Environment& extra,
                      const fs::path& output) const {
  const fs::path errors = root_ / "stderr.txt";
  const pid_t pid = fork();
  if (pid != 0) return pid;
  setenv("SANE_CONFIG_DIR", configDir_.c_str(), 1);
  setenv("LD_LIBRARY_PATH", SANE_Q480X_LIB_DIR, 1);
  setenv("PELVANE_SYSTEM_DIR", systemDir_.c_str(), 1);
  unsetenv("XDG_RUNTIME_DIR");  // the port locks lie in the system directory too
  // A sanitized backend needs its runtime loaded ahead of the front end.
  if (*SANITIZER_PRELOAD) setenv("LD_PRELOAD", SANITIZER_PRELOAD, 1);
  for (const auto& [name, value] : extra) setenv(name.c_str(), value.c_str(), 1);
  const int err = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const int out = ::open(output.empty() ? "/dev/null" : output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (err < 0 || out < 0 || dup2(err, 2) < 0 || dup2(out, 1) < 0) _exit(126);
  std::vector<char*> argv{const_cast<char*>(SCANIMAGE_PROGRAM)};
  for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  execv(SCANIMAGE_PROGRAM, argv.data());
  _exit(127);
}

Outcome FrontEnd::finish(pid_t pid, int seconds) const {
  Outcome run;
  int status = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
  std::ifstream errors(root_ / "stderr.txt");
  run.out.assign(std::istreambuf_iterator<char>(errors), {});
  return run;
}

Outcome FrontEnd::scanimage(const std::vector<std::string>& arguments, const Environment& extra,
                        const fs::path& output) const {
  return finish(start(arguments, extra, output));
}

bool FrontEnd::calibrate() const {
  return scanimage({"-d", "q480x:sim", "-n", "--calibrate"}, {{"Q480X_SIM_SHEET", "white"}}).exitCode == 0;
}

FrontEnd* openSharedFrontEnd(const fs::path& root) {
  auto* frontEnd = new FrontEnd(root);
  setenv("PELVANE_SYSTEM_DIR", frontEnd->systemDir().c_str(), 1);
  unsetenv("XDG_RUNTIME_DIR");
  return frontEnd;
}

void closeSharedFrontEnd(FrontEnd*& frontEnd) {
  fs::remove_all(frontEnd->root());
  delete frontEnd;
  frontEnd = nullptr;
}

// The backend reads pages in a thread of its own, so the forked child may only make
// system calls: a lock of the allocator held by that thread at the fork would stay
// held in the child. The path is made before the fork, where the ports' locks live
// when XDG_RUNTIME_DIR is unset (as openSharedFrontEnd leaves it).
bool anotherProcessCanClaim(const char* port) {
  const std::string lockFile = (platform::systemDirectory() / (std::string(port) + ".lock")).string();
  const pid_t pid = fork();
  if (pid == 0) {
    const int fd = ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    _exit(fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? 0 : 1);
  }
  int status = 0;
  return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace sane_test
