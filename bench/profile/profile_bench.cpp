// A settings load from a large profile (many saved sets, the current set last): the
// 44 keys of one set read from one snapshot of the file, beside the same keys read
// each through its own reading of the file, as loads did before snapshots.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/profile.h"

namespace {

namespace fs = std::filesystem;

constexpr int kKeysPerSet = 44;

std::string keyName(int index) { return "key" + std::to_string(index); }

// A profile of about `megabytes` MB of sets of 44 keys each, "Untitle_SET" last.
fs::path makeProfile(int megabytes) {
  const fs::path file = fs::temp_directory_path() / ("pelvane-profile-bench-" + std::to_string(::getpid()) + "-" +
                                                      std::to_string(megabytes) + ".ini");
  std::ofstream out(file, std::ios::trunc);
  const auto writeSet = [&](const std::string& name) {
    out << '[' << name << "]\n";
    for (int key = 0; key < kKeysPerSet; ++key) out << keyName(key) << '=' << (key * 7) << '\n';
  };
  for (int set = 0; out.tellp() < static_cast<std::streamoff>(megabytes) * 1'000'000; ++set)
    writeSet("Saved " + std::to_string(set) + "_SET");
  writeSet("Untitle_SET");
  return file;
}

class ProfileFile {
 public:
  explicit ProfileFile(int megabytes) : file_(makeProfile(megabytes)) {}
  ~ProfileFile() { fs::remove(file_); }
  ProfileFile(const ProfileFile&) = delete;
  ProfileFile& operator=(const ProfileFile&) = delete;
  const fs::path& path() const { return file_; }

 private:
  fs::path file_;
};

template <typename Reader>
int readSet(const Reader& reader) {
  int sum = 0;
  for (int key = 0; key < kKeysPerSet; ++key) sum += reader.readInt("Untitle_SET", keyName(key), 0);
  return sum;
}

void loadFromOneSnapshot(benchmark::State& state) {
  const ProfileFile file(static_cast<int>(state.range(0)));
  const platform::Profile profile(file.path());
  for (auto _ : state) benchmark::DoNotOptimize(readSet(profile.snapshot()));
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(fs::file_size(file.path())));
}
BENCHMARK(loadFromOneSnapshot)->Arg(1)->Arg(20)->Unit(benchmark::kMillisecond);

void loadReadingTheFileForEachKey(benchmark::State& state) {
  const ProfileFile file(static_cast<int>(state.range(0)));
  const platform::Profile profile(file.path());
  for (auto _ : state) benchmark::DoNotOptimize(readSet(profile));
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(fs::file_size(file.path())));
}
BENCHMARK(loadReadingTheFileForEachKey)->Arg(1)->Arg(20)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
