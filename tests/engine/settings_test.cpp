// Loading and saving settings sets, the presets and the factory defaults.

#include <sys/inotify.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/settings.h"
#include "engine_fixture.h"
#include "pelvane/pelvane.h"

namespace {

using pelvane::ScanSettings;

// The factory defaults as loading is expected to produce them. Each channel tone is gamma 10 and
// highlight 255 with the rest 0. Every field not named stays zero.
ScanSettings factoryDefaults() {
  ScanSettings s{};
  s.scanMode = 2;
  s.resolution = 100;
  for (auto& tone : s.tone) tone = {0, 0, 10, 255, 0};
  s.halftone = 1;
  s.scanPage = 1;
  s.threshold = 128;
  s.bottom = 1100;
  s.right = 850;
  return s;
}

// Compares raw bytes, so every field, including reserved and any padding, must match.
bool sameRecord(const ScanSettings& a, const ScanSettings& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The keys of one section of profile text, in file order.
std::vector<std::string> keysOf(const std::string& text, const std::string& section) {
  // A line starting with '[' switches `inside` on only for the exact header of the wanted section.
  // Lines without '=' are skipped, and a key is the text before the first '='.
  std::vector<std::string> keys;
  std::istringstream lines(text);
  bool inside = false;
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with("[")) {
      inside = line == "[" + section + "]";
    } else if (inside && line.find('=') != std::string::npos) {
      keys.push_back(line.substr(0, line.find('=')));
    }
  }
  return keys;
}

// With an empty profile, the defaults load with a resolution of half the driver's maximum: 1200
// gives 600.
TEST_F(EngineTest, EmptyProfileLoadsDefaultsAtHalfTheMaximum) {
  fake("fake_a.so").maxResolution = 1200;
  ASSERT_EQ(initWith("fake_a.so"), 1);
  ScanSettings expected = factoryDefaults();
  expected.resolution = 600;
  EXPECT_TRUE(sameRecord(app().settings, expected));
}

// One key written alone to the Untitle_SET section, the value written, the value the field must
// hold after loading, and the driver answers for true colour, maximum resolution and filter-name
// count that the key's check depends on.
struct KeyCase {
  const char* key;
  int written;
  std::int16_t expected;
  std::function<std::int16_t(const ScanSettings&)> field;
  int trueColor = 1;
  short maxResolution = 600;
  short filterNames = 2;
};

auto field(std::int16_t ScanSettings::*member) {
  return [member](const ScanSettings& s) { return s.*member; };
}
auto tone(int channel, std::int16_t pelvane::ChannelTone::*member) {
  return [channel, member](const ScanSettings& s) { return s.tone[channel].*member; };
}

// Scan mode 4 is kept only with a true-colour driver and falls back to 2 without one, while 0 also
// falls back to 2. Values are cut to 16 bits before checking, so 65537 becomes 1 and 65636 becomes
// 100. Resolution must lie between 50 and the maximum. Threshold and Exposure Time allow 0 to 255,
// Channel 0 to 3, and Filter Type only below the filter-name count of 2. An invalid gamma becomes
// 10, an invalid highlight 255, and out-of-range area edges return to 0, 1100 or 850. Scan size 3
// loads as 0.
const KeyCase kKeyCases[] = {
    {"scan mode", 4, 4, field(&ScanSettings::scanMode)},
    {"scan mode", 4, 2, field(&ScanSettings::scanMode), 0},
    {"scan mode", 3, 3, field(&ScanSettings::scanMode), 0},
    {"scan mode", 0, 2, field(&ScanSettings::scanMode)},
    {"scan mode", 65537, 1, field(&ScanSettings::scanMode)},  // cut to 16 bits first
    {"resolution", 40, 100, field(&ScanSettings::resolution)},
    {"resolution", 50, 50, field(&ScanSettings::resolution)},
    {"resolution", 600, 600, field(&ScanSettings::resolution)},
    {"resolution", 650, 100, field(&ScanSettings::resolution)},
    {"resolution", 200, 200, field(&ScanSettings::resolution), 1, 150},  // maximum below 200 counts as 200
    {"resolution", 250, 100, field(&ScanSettings::resolution), 1, 150},
    {"Threshold", 256, 128, field(&ScanSettings::threshold)},
    {"Threshold", -1, 128, field(&ScanSettings::threshold)},
    {"Threshold", 65536 + 100, 100, field(&ScanSettings::threshold)},
    {"Exposure Time", 255, 255, field(&ScanSettings::exposureTime)},
    {"Exposure Time", 300, 0, field(&ScanSettings::exposureTime)},
    {"Filter Type", 2, 2, field(&ScanSettings::filterType)},
    {"Filter Type", 3, 0, field(&ScanSettings::filterType)},
    {"Channel", 3, 3, field(&ScanSettings::channel)},
    {"Channel", 4, 0, field(&ScanSettings::channel)},
    {"compress", -7, -7, field(&ScanSettings::compress)},
    {"Scan Page", 0, 0, field(&ScanSettings::scanPage)},
    {"halftone", 9, 9, field(&ScanSettings::halftone)},
    {"scan size", 3, 0, field(&ScanSettings::scanSize)},
    {"R_contrast", -50, -50, tone(1, &pelvane::ChannelTone::contrast)},
    {"R_contrast", 150, 0, tone(1, &pelvane::ChannelTone::contrast)},
    {"A_bright", -101, 0, tone(0, &pelvane::ChannelTone::bright)},
    {"A_gamma", 0, 10, tone(0, &pelvane::ChannelTone::gamma)},
    {"G_gamma", 99, 99, tone(2, &pelvane::ChannelTone::gamma)},
    {"B_highlight", 0, 255, tone(3, &pelvane::ChannelTone::highlight)},
    {"G_shadow", 255, 0, tone(2, &pelvane::ChannelTone::shadow)},
    {"B_shadow", 254, 254, tone(3, &pelvane::ChannelTone::shadow)},
    {"Top", 1401, 0, field(&ScanSettings::top)},
    {"Bottom", 1400, 1400, field(&ScanSettings::bottom)},
    {"Bottom", -1, 1100, field(&ScanSettings::bottom)},
    {"Left", 901, 0, field(&ScanSettings::left)},
    {"Right", 901, 850, field(&ScanSettings::right)},
    {"Right", 700, 700, field(&ScanSettings::right)},
};

// Lets gtest show each parameter in failure output as its key, value and driver answers.
void PrintTo(const KeyCase& c, std::ostream* os) {
  *os << c.key << "=" << c.written << " (colour " << c.trueColor << ", max " << c.maxResolution << ")";
}

class LoadKey : public EngineTest, public ::testing::WithParamInterface<KeyCase> {};

// Only the one key is written, so every other field takes its default and the expectation tests
// that key's own check. The driver answers are set before the load, which consults them.
TEST_P(LoadKey, IsCheckedOnItsOwn) {
  const KeyCase& c = GetParam();
  ASSERT_EQ(initWith("fake_a.so"), 1);
  FakeDriverControl& driver = fake("fake_a.so");
  driver.trueColor = c.trueColor;
  driver.maxResolution = c.maxResolution;
  driver.filterNameCount = c.filterNames;
  hostProfile().writeInt("Untitle_SET", c.key, c.written);

  // Kind 0 loads the saved set; the other tests use kinds 1 to 4 for recommended presets and 99
  // for factory defaults, and refuse any other kind.
  ASSERT_EQ(SCAN_LoadSettingValues(0), 1);
  EXPECT_EQ(c.field(app().settings), c.expected) << c.key << "=" << c.written;
}

INSTANTIATE_TEST_SUITE_P(Keys, LoadKey, ::testing::ValuesIn(kKeyCases));

// The minimal driver exports no IO_GetFilterNames, so a filter type of 1 is refused and 0 is kept.
TEST_F(EngineTest, FilterTypeWithoutFilterNamesEntryAcceptsOnlyNone) {
  ASSERT_EQ(initWith("fake_minimal.so", "[Untitle_SET]\nFilter Type=1\n"), 1);
  EXPECT_EQ(app().settings.filterType, 0);
}

struct AreaCase {
  int top, left, bottom, right;
};

void PrintTo(const AreaCase& a, std::ostream* os) {
  *os << a.top << "," << a.left << "," << a.bottom << "," << a.right;
}

class SmallArea : public EngineTest, public ::testing::WithParamInterface<AreaCase> {};

// An area narrower or lower than 50 hundredths is replaced by the whole Letter area of 0, 0, 1100,
// 850.
TEST_P(SmallArea, BecomesTheLetterArea) {
  const AreaCase& a = GetParam();
  std::ostringstream set;
  set << "[Untitle_SET]\nTop=" << a.top << "\nLeft=" << a.left << "\nBottom=" << a.bottom << "\nRight=" << a.right
      << "\n";
  ASSERT_EQ(initWith("fake_a.so", set.str()), 1);
  const ScanSettings& s = app().settings;
  EXPECT_EQ((std::array{s.top, s.left, s.bottom, s.right}), (std::array<std::int16_t, 4>{0, 0, 1100, 850}));
}

INSTANTIATE_TEST_SUITE_P(Areas, SmallArea,
                         ::testing::Values(AreaCase{300, 500, 900, 520},   // narrower than 50
                                           AreaCase{1200, 0, 1220, 850},   // lower than 50
                                           AreaCase{100, 10, 149, 800}));  // 49 high

// 150 − 100 = 50 and 250 − 200 = 50: an area of exactly 50 is not too small.
TEST_F(EngineTest, AreaOfExactlyHalfAnInchIsKept) {
  ASSERT_EQ(initWith("fake_a.so", "[Untitle_SET]\nTop=100\nLeft=200\nBottom=150\nRight=250\n"), 1);
  const ScanSettings& s = app().settings;
  EXPECT_EQ((std::array{s.top, s.left, s.bottom, s.right}), (std::array<std::int16_t, 4>{100, 200, 150, 250}));
}

// Saving writes every key of the section in a fixed order. After the record is cleared, loading
// kind 0 must give back the same bytes.
TEST_F(EngineTest, SaveWritesEveryKeyInOrder) {
  ASSERT_EQ(initWith("fake_a.so"), 1);
  app().settings.tone[1].contrast = -50;
  app().settings.reserved = 1234;
  SCAN_SaveSettingValues();

  const std::vector<std::string> expected = {
      "scan mode", "resolution", "compress", "trimedge", "Deskew", "Scan Page", "Auto Scan", "halftone",
      "Paper Source", "Quality Scan", "Threshold", "Exposure Time", "Paper Type", "Filter Type", "Inversion",
      "Color Match", "Channel", "A_bright", "A_contrast", "A_gamma", "A_highlight", "A_shadow", "R_bright",
      "R_contrast", "R_gamma", "R_highlight", "R_shadow", "G_bright", "G_contrast", "G_gamma", "G_highlight",
      "G_shadow", "B_bright", "B_contrast", "B_gamma", "B_highlight", "B_shadow", "Top", "Left", "Bottom",
      "Right", "scan size"};
  EXPECT_EQ(keysOf(readProfile(), "Untitle_SET"), expected);
  EXPECT_EQ(hostProfile().readString("Untitle_SET", "R_contrast"), "-50");

  const ScanSettings saved = app().settings;
  app().settings = {};
  // No key stores reserved, so it is restored by hand before the comparison.
  app().settings.reserved = 1234;
  ASSERT_EQ(SCAN_LoadSettingValues(0), 1);
  EXPECT_TRUE(sameRecord(app().settings, saved));
}

// SCAN_ScanExit saves the current settings as well.
TEST_F(EngineTest, ExitSavesTheCurrentSettings) {
  ASSERT_EQ(initWith("fake_a.so"), 1);
  app().settings.resolution = 300;
  SCAN_ScanExit();
  EXPECT_EQ(hostProfile().readInt("Untitle_SET", "resolution", 0), 300);
}

// Current Setting in the Scan Settings section overrides the name given to LoadSettings and
// SaveSettings. Other is therefore read and written as Photos_SET until the key is deleted, after
// which the given name is used again.
TEST_F(EngineTest, CurrentSettingRedirectsLoadsAndSaves) {
  ASSERT_EQ(initWith("fake_a.so",
                     "[Scan Settings]\nCurrent Setting=Photos\n[Photos_SET]\nscan mode=1\n[Other_SET]\nscan mode=3\n"),
            1);
  EXPECT_EQ(app().settings.scanMode, 1);
  EXPECT_EQ(app().LoadSettings(0, "Other"), 1);
  EXPECT_EQ(app().settings.scanMode, 1);

  app().settings.resolution = 450;
  app().SaveSettings("Other");
  EXPECT_EQ(hostProfile().readInt("Photos_SET", "resolution", 0), 450);
  // Neither the named set nor the default Untitle_SET receives the write.
  EXPECT_FALSE(hostProfile().readString("Other_SET", "resolution"));
  EXPECT_FALSE(hostProfile().readString("Untitle_SET", "resolution"));

  ASSERT_TRUE(hostProfile().deleteKey("Scan Settings", "Current Setting"));
  EXPECT_EQ(app().LoadSettings(0, "Other"), 1);
  EXPECT_EQ(app().settings.scanMode, 3);
}

// Counts the opens of one file in a folder, as the kernel reports them.
class OpenCounter {
 public:
  // Watches the folder for IN_OPEN events. The descriptor is non-blocking, so opens() drains the
  // queued events and stops when read returns nothing more.
  OpenCounter(const std::filesystem::path& folder, std::string name)
      : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)), name_(std::move(name)) {
    inotify_add_watch(fd_, folder.c_str(), IN_OPEN);
  }
  ~OpenCounter() { ::close(fd_); }
  OpenCounter(const OpenCounter&) = delete;
  OpenCounter& operator=(const OpenCounter&) = delete;

  int opens() const {
    int count = 0;
    // Each event is followed by len bytes of name, so the walk steps by sizeof(inotify_event) +
    // len. Events naming other files are ignored.
    alignas(inotify_event) char buffer[4096];
    for (ssize_t got; (got = ::read(fd_, buffer, sizeof buffer)) > 0;) {
      for (ssize_t at = 0; at < got;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        // An event with len 0 concerns the watched folder itself, not a file in it.
        if (event->len > 0 && name_ == event->name) ++count;
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
    return count;
  }

 private:
  int fd_;
  std::string name_;
};

// The counter starts after init, so only the load's own opens are counted: one for the whole set,
// not one per key.
TEST_F(EngineTest, LoadReadsTheProfileOnceForTheWholeSet) {
  ASSERT_EQ(initWith("fake_a.so", "[Untitle_SET]\nscan mode=3\nresolution=300\n"), 1);
  const OpenCounter counter(systemDir, "Quillet.INI");
  ASSERT_EQ(SCAN_LoadSettingValues(0), 1);
  EXPECT_EQ(counter.opens(), 1);
  EXPECT_EQ(app().settings.scanMode, 3);
  EXPECT_EQ(app().settings.resolution, 300);
}

// A rename gives a new file, while an in-place rewrite of the same length within one clock tick
// keeps the size and time stamp. Each load must still read the new values.
TEST_F(EngineTest, EachLoadSeesTheProfileAsAnotherWriterLeftIt) {
  ASSERT_EQ(initWith("fake_a.so", "[Untitle_SET]\nresolution=300\n"), 1);
  // Another process replaces the profile, as every writer does, by a rename.
  const std::filesystem::path other = systemDir / "other.ini";
  // The replacement profile repeats the Drivers section along with the new set.
  std::ofstream(other) << "[Drivers]\nDriver00=fake_a.so\n[Untitle_SET]\nresolution=200\n";
  std::filesystem::rename(other, profilePath());
  ASSERT_EQ(SCAN_LoadSettingValues(0), 1);
  EXPECT_EQ(app().settings.resolution, 200);
  // ... or rewrites it in place, the same length and within the same clock tick.
  std::ofstream(profilePath(), std::ios::trunc) << "[Drivers]\nDriver00=fake_a.so\n[Untitle_SET]\nresolution=400\n";
  ASSERT_EQ(SCAN_LoadSettingValues(0), 1);
  EXPECT_EQ(app().settings.resolution, 400);
}

// Kinds 5, -1, 98 and 100 lie outside 0 to 4 and 99. Each one returns 0, shows the coding-error
// message and leaves the record byte for byte unchanged.
TEST_F(EngineTest, UnknownKindIsRefusedAndChangesNothing) {
  ASSERT_EQ(initWith("fake_a.so"), 1);
  const ScanSettings before = app().settings;
  for (short kind : {5, -1, 98, 100}) {
    EXPECT_EQ(SCAN_LoadSettingValues(kind), 0) << kind;
    EXPECT_TRUE(ui->showed("coding error #9606171237"));
    EXPECT_TRUE(sameRecord(app().settings, before));
  }
}

TEST_F(EngineTest, FactoryDefaultsKeepScanSizeAndReserved) {
  ScanSettings& s = app().settings;
  // Filling with 0x7f bytes makes every 16-bit field 0x7f7f, so the two fields that keep this
  // value show that kind 99 leaves scanSize and reserved alone and resets all the rest.
  std::memset(&s, 0x7f, sizeof s);
  ASSERT_EQ(SCAN_LoadSettingValues(99), 1);
  ScanSettings expected = factoryDefaults();
  expected.scanSize = 0x7f7f;
  expected.reserved = 0x7f7f;
  EXPECT_TRUE(sameRecord(s, expected));
}

// A preset kind, the driver's true-colour answer, and the mode, resolution, compress and scan size
// the preset must produce.
struct PresetCase {
  short kind;
  int trueColor;
  std::int16_t mode, resolution, compress, scanSize;
};

void PrintTo(const PresetCase& c, std::ostream* os) { *os << "kind " << c.kind << " colour " << c.trueColor; }

class RecommendedPreset : public EngineTest, public ::testing::WithParamInterface<PresetCase> {};

// Deskew, threshold and channel are changed first. Deskew must return to its default of 0 while
// threshold and channel must survive, so a preset otherwise matches the factory defaults plus its
// own fields and area.
TEST_P(RecommendedPreset, SetsOnlyItsFields) {
  const PresetCase& c = GetParam();
  fake("fake_a.so").trueColor = c.trueColor;
  ASSERT_EQ(initWith("fake_a.so"), 1);
  ScanSettings& s = app().settings;
  s.deskew = 1;
  s.threshold = 99;
  s.channel = 2;

  ASSERT_EQ(SCAN_LoadSettingValues(c.kind), 1);

  ScanSettings expected = factoryDefaults();
  expected.threshold = 99;
  expected.channel = 2;
  expected.scanMode = c.mode;
  expected.resolution = c.resolution;
  expected.compress = c.compress;
  expected.scanSize = c.scanSize;
  // Scan size numbers count from 1, while the table is indexed from 0.
  const pelvane::PaperSizePreset& area = pelvane::kPaperSizePresets[c.scanSize - 1];
  expected.top = area.top;
  expected.left = area.left;
  expected.bottom = area.bottom;
  expected.right = area.right;
  EXPECT_TRUE(sameRecord(s, expected)) << "kind " << c.kind;
}

// Kinds 2 and 4 give mode 4 only with a true-colour driver and mode 1 without one. Kind 2 without
// colour also raises the resolution to 200.
INSTANTIATE_TEST_SUITE_P(Kinds, RecommendedPreset,
                         ::testing::Values(PresetCase{1, 1, 2, 100, 0, 1}, PresetCase{2, 1, 4, 100, 1, 7},
                                           PresetCase{2, 0, 1, 200, 1, 7}, PresetCase{3, 0, 2, 300, 0, 1},
                                           PresetCase{4, 1, 4, 300, 0, 6}, PresetCase{4, 0, 1, 300, 0, 6}));

}  // namespace
