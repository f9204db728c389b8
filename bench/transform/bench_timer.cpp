// Times a command the way the comparison tables need it: runs SETUP (untimed,
// through sh) and then COMMAND, RUNS times, and prints the median wall seconds,
// the median processor seconds (user and system, of the command alone) and the
// largest peak resident memory in KiB, on one line. The command's output goes
// to /dev/null.
//
//   bench_timer RUNS SETUP COMMAND [ARGUMENT...]
//
// Exits 1 (printing "failed") when a run of COMMAND fails.

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

struct Run {
  double wall = 0;
  double processor = 0;
  long peakKiB = 0;
  bool ok = false;
};

double seconds(const timeval& t) { return static_cast<double>(t.tv_sec) + 1e-6 * static_cast<double>(t.tv_usec); }

Run runOnce(char** command) {
  const auto start = std::chrono::steady_clock::now();
  const pid_t child = ::fork();
  if (child == 0) {
    // The command's own output is not wanted (cat's is the page itself).
    const int nothing = ::open("/dev/null", O_WRONLY);
    ::dup2(nothing, STDOUT_FILENO);
    ::dup2(nothing, STDERR_FILENO);
    ::execvp(command[0], command);
    ::_exit(127);
  }
  Run run;
  int status = 0;
  rusage usage{};
  if (child < 0 || ::wait4(child, &status, 0, &usage) != child) return run;
  run.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  run.processor = seconds(usage.ru_utime) + seconds(usage.ru_stime);
  run.peakKiB = usage.ru_maxrss;
  run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return run;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4 || std::atoi(argv[1]) < 1) {
    std::fputs("usage: bench_timer RUNS SETUP COMMAND [ARGUMENT...]\n", stderr);
    return 2;
  }
  const int runs = std::atoi(argv[1]);
  std::vector<double> wall;
  std::vector<double> processor;
  long peakKiB = 0;
  for (int i = 0; i < runs; ++i) {
    if (std::system(argv[2]) != 0) {
      std::puts("failed");
      return 1;
    }
    const Run run = runOnce(argv + 3);
    if (!run.ok) {
      std::puts("failed");
      return 1;
    }
    wall.push_back(run.wall);
    processor.push_back(run.processor);
    peakKiB = std::max(peakKiB, run.peakKiB);
  }
  std::printf("%.4f %.4f %ld\n", median(wall), median(processor), peakKiB);
  return 0;
}
