// Profile text from outside: parsing never fails, and a write through the profile
// functions reads back while every other section keeps what it read before.

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <string_view>

#include "platform/profile.h"

namespace {

namespace fs = std::filesystem;
using platform::Profile;
using platform::ProfileLine;

// One scratch directory per run, in memory where possible; kept alive until exit
// (never destroyed) so the exit handler can remove it.
const fs::path& scratchDirectory() {
  static const fs::path* directory = [] {
    const fs::path base = fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
    std::string pattern = (base / "pelvane-profile-fuzz-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) std::abort();
    auto* made = new fs::path(pattern);
    std::atexit([] {
      std::error_code ignored;
      fs::remove_all(scratchDirectory(), ignored);
    });
    return made;
  }();
  return *directory;
}

fs::path scratchFile() { return scratchDirectory() / "fuzz.ini"; }

void check(bool condition) {
  if (!condition) std::abort();
}

bool sameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

// The value each (section, key) reads as, for the sections named in the text.
std::map<std::pair<std::string, std::string>, std::string> readAll(const Profile& profile,
                                                                   const std::vector<ProfileLine>& lines,
                                                                   std::string_view skipSection) {
  std::map<std::pair<std::string, std::string>, std::string> values;
  std::string section;
  bool inSection = false;
  for (const ProfileLine& line : lines) {
    if (line.kind == ProfileLine::Kind::Section) {
      section = line.name;
      inSection = !sameIgnoringCase(section, skipSection);
    } else if (line.kind == ProfileLine::Kind::Entry && inSection) {
      values[{section, line.name}] = profile.readString(section, line.name, "<none>");
    }
  }
  return values;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::vector<ProfileLine> lines = platform::parseProfile(text);
  for (const ProfileLine& line : lines) {
    check(line.text.find('\n') == std::string::npos);
    if (line.kind != ProfileLine::Kind::Other) check(line.text.find(line.name) != std::string::npos);
  }

  {
    std::ofstream out(scratchFile(), std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
  }
  Profile profile(scratchFile());
  // Write into the first section of the text (or a new one), under its first key.
  std::string section = "Fuzz";
  std::string key = "Key";
  for (const ProfileLine& line : lines) {
    if (line.kind == ProfileLine::Kind::Section && section == "Fuzz" && !line.name.empty() &&
        line.name.find_first_of("]\r") == std::string::npos)
      section = line.name;
  }
  const auto before = readAll(profile, lines, section);
  if (!profile.writeString(section, key, "written")) std::abort();
  check(profile.readString(section, key) == "written");
  check(profile.readInt(section, key, 7) == 7);
  check(readAll(profile, lines, section) == before);
  check(profile.deleteKey(section, key));
  check(readAll(profile, lines, section) == before);
  return 0;
}
