// Driver discovery, probing, binding and the initialisation lifecycle.

#include <dlfcn.h>

#include <cstring>
#include <map>
#include <ostream>
#include <optional>
#include <string>

#include "engine/binding.h"
#include "engine_fixture.h"
#include "pelvane/pelvane.h"
#include "platform/paths.h"

namespace {

// One Drivers section and what init must make of it: the module bound, what Driver00 holds
// afterwards, and how many times each module was probed.
struct SearchCase {
  const char* what;
  const char* drivers;            // body of the "Drivers" section; null for no section at all
  std::vector<std::string> noScanner;  // modules whose probes answer 0
  std::string loaded;
  // nullopt means init leaves no Driver00 key at all.
  std::optional<std::string> driver00After;
  std::map<std::string, int> probes;   // probe calls per module
};

// Trace of the second case: Driver00's module is probed once, Driver01 repeats it and is skipped,
// and Driver02 repeats it again and is probed. That gives 2 probes before fake_b is found. The
// NODRIVER case binds halmo.so without probing fake_a, and leaves the key as written.
const SearchCase kSearchCases[] = {
    {"a repeat of the first candidate is skipped", "Driver00=fake_noscan.so\nDriver01=fake_noscan.so\nDriver02=fake_b.so\n",
     {}, "fake_b.so", "fake_b.so", {{"fake_noscan.so", 1}, {"fake_b.so", 1}}},
    {"the repeat is skipped once only", "Driver00=fake_noscan.so\nDriver01=fake_noscan.so\nDriver02=fake_noscan.so\nDriver03=fake_b.so\n",
     {}, "fake_b.so", "fake_b.so", {{"fake_noscan.so", 2}, {"fake_b.so", 1}}},
    {"the first candidate finds the scanner", "Driver00=fake_a.so\nDriver01=fake_b.so\n",
     {}, "fake_a.so", "fake_a.so", {{"fake_a.so", 1}, {"fake_b.so", 0}}},
    {"no Drivers section falls back to halmo unprobed", nullptr,
     {}, "halmo.so", std::nullopt, {{"halmo.so", 0}}},
    {"the only module finds no scanner and is loaded anyway", "Driver00=fake_noscan.so\n",
     {}, "fake_noscan.so", "fake_noscan.so", {{"fake_noscan.so", 1}}},
    {"when every probe fails Driver00 is loaded unprobed", "Driver00=fake_noscan.so\nDriver01=fake_minimal.so\n",
     {"fake_minimal.so"}, "fake_noscan.so", "fake_noscan.so", {{"fake_noscan.so", 1}, {"fake_minimal.so", 1}}},
    {"hardware check probes; a module without probes is passed over; trailing space trimmed",
     "Driver00=fake_inert.so\nDriver01=fake_minimal.so \t \n",
     {}, "fake_minimal.so", "fake_minimal.so", {{"fake_minimal.so", 1}}},
    {"the list begins at Driver00", "Driver01=fake_a.so\n",
     {}, "halmo.so", std::nullopt, {{"fake_a.so", 0}, {"halmo.so", 0}}},
    {"NODRIVER counts as absent", "Driver00=NODRIVER\nDriver01=fake_a.so\n",
     {}, "halmo.so", "NODRIVER", {{"fake_a.so", 0}, {"halmo.so", 0}}},
};

void PrintTo(const SearchCase& c, std::ostream* os) { *os << c.what; }

class DriverSearch : public EngineTest, public ::testing::WithParamInterface<SearchCase> {};

// A module can be probed through either entry point, so both counts are summed. The hardware-check
// case depends on this.
int probeCalls(FakeDriverControl& fake) { return fake.count(FakeEntry::HasScanner) + fake.count(FakeEntry::HardwareCheck); }

TEST_P(DriverSearch, LoadsProbesAndRemembers) {
  const SearchCase& c = GetParam();
  // Calls fake() for every listed module before init, including modules expected to see no probe,
  // so their counts can be read afterwards.
  for (const auto& [module, count] : c.probes) fake(module);
  for (const std::string& module : c.noScanner) fake(module).hasScanner = fake(module).hardwareCheck = 0;
  // With no driver list, the profile still exists but has no Drivers section.
  writeProfile(c.drivers ? std::string("[Drivers]\n") + c.drivers : std::string("[Other]\nkey=1\n"));

  ASSERT_EQ(SCAN_ScanInit("Quillet"), 1);

  EXPECT_TRUE(boundTo(c.loaded));
  EXPECT_EQ(hostProfile().readString("Drivers", "Driver00"), c.driver00After);
  for (const auto& [module, count] : c.probes) EXPECT_EQ(probeCalls(fake(module)), count) << module;
  // A successful search shows no message, even when the module bound found no scanner.
  EXPECT_TRUE(ui->messages.empty());
}

INSTANTIATE_TEST_SUITE_P(Profiles, DriverSearch, ::testing::ValuesIn(kSearchCases));

// When Driver00 cannot be loaded, init fails even though a loadable Driver01 follows it.
TEST_F(EngineTest, NothingLoadableReportsNoDriverAndKeepsTheCount) {
  for (const char* drivers : {"Driver00=missing.so\n", "Driver00=missing.so\nDriver01=fake_noscan.so\n"}) {
    fake("fake_noscan.so");
    writeProfile(std::string("[Drivers]\n") + drivers);
    EXPECT_EQ(SCAN_ScanInit("Quillet"), 0) << drivers;
    EXPECT_TRUE(ui->showed("no driver"));
    // A failed init still counts as a use, so the exit below takes the count back to 0 and the
    // next loop starts clean.
    EXPECT_EQ(app().initCount, 1);
    EXPECT_FALSE(app().driverModule);
    SCAN_ScanExit();
    EXPECT_EQ(app().initCount, 0);
  }
}

// A failed init followed by saving and exit must leave the profile byte for byte as written.
TEST_F(EngineTest, ExitAfterFailedInitLeavesSavedSettingsAlone) {
  const std::string profile =
      "[Drivers]\nDriver00=missing.so\n[Untitle_SET]\nscan mode=1\nresolution=300\nThreshold=77\n";
  writeProfile(profile);
  ASSERT_EQ(SCAN_ScanInit("Quillet"), 0);
  SCAN_SaveSettingValues();
  SCAN_ScanExit();
  EXPECT_EQ(readProfile(), profile);
}

struct HostCase {
  const char* hostName;
  // When this is empty, profile is empty too, and no profile file is written for that host.
  const char* helpFile;  // empty for a host not known
  const char* profile;
};

void PrintTo(const HostCase& c, std::ostream* os) { *os << c.hostName; }

class HostNames : public EngineTest, public ::testing::WithParamInterface<HostCase> {};

TEST_P(HostNames, SelectHelpAndProfileFiles) {
  const HostCase& c = GetParam();
  const bool known = *c.helpFile != '\0';
  fake("fake_a.so");
  if (known) writeProfile("[Drivers]\nDriver00=fake_a.so\n", c.profile);
  // Read before init so it can be compared after exit, when the library's own help file must be
  // back in force.
  const std::string ownHelp = (pelvane::pelvaneDirectory() / "libpelvane.hlp").string();

  ASSERT_EQ(SCAN_ScanInit(c.hostName), 1);

  const std::string directory = pelvane::pelvaneDirectory().string() + "/";
  EXPECT_EQ(app().hostName, c.hostName);
  EXPECT_EQ(app().helpFilePath, directory + c.helpFile);
  EXPECT_EQ(app().profileFileName, c.profile);
  EXPECT_EQ(app().application.helpFilePath, app().helpFilePath);
  EXPECT_EQ(app().application.profileName, c.profile);
  EXPECT_EQ(ui->showed("coding error #9606170908"), !known);
  // With no profile, an unknown host falls back to halmo.so.
  EXPECT_TRUE(boundTo(known ? "fake_a.so" : "halmo.so"));

  SCAN_ScanExit();
  EXPECT_EQ(app().application.helpFilePath, ownHelp);
  EXPECT_EQ(app().application.profileName, "Pelvane.INI");
}

// Host names match without regard to case, and only whole names count: LarkSpire gets the Larkspir
// files, but Larkspir itself is unknown.
INSTANTIATE_TEST_SUITE_P(Hosts, HostNames,
                         ::testing::Values(HostCase{"quillet", "Quillet.hlp", "Quillet.INI"},
                                           HostCase{"QUILLET", "Quillet.hlp", "Quillet.INI"},
                                           HostCase{"LarkSpire", "Larkspir.hlp", "Larkspir.INI"},
                                           HostCase{"Larkspir", "", ""}));

// The second init keeps the first host's name and does not probe again. The first exit keeps the
// module bound. The last exit unloads it, clears the table and writes Pelvane.INI. Init after that
// probes anew.
TEST_F(EngineTest, NestedInitSharesTheFirstAndTheLastExitReleases) {
  ASSERT_EQ(initWith("fake_a.so"), 1);
  EXPECT_EQ(SCAN_ScanInit("Larkspire"), 1);
  EXPECT_EQ(app().hostName, "Quillet");
  EXPECT_EQ(app().initCount, 2);
  EXPECT_EQ(fake("fake_a.so").count(FakeEntry::HasScanner), 1);

  SCAN_ScanExit();
  EXPECT_TRUE(boundTo("fake_a.so"));
  EXPECT_EQ(app().application.profileName, "Pelvane.INI");  // the remaining user's profile is the library's own

  SCAN_ScanExit();
  EXPECT_FALSE(app().driverModule);
  EXPECT_EQ(app().driver.startScanPage, nullptr);
  EXPECT_TRUE(std::filesystem::exists(profilePath("Pelvane.INI")));

  ASSERT_EQ(SCAN_ScanInit("Quillet"), 1);
  EXPECT_EQ(fake("fake_a.so").count(FakeEntry::HasScanner), 2);
  EXPECT_TRUE(boundTo("fake_a.so"));
}

// Every entry is bound to the module's symbol of that name, or null when it lacks one.
class Binding : public EngineTest, public ::testing::WithParamInterface<std::pair<const char*, int>> {};

TEST_P(Binding, BindsEveryEntryByItsName) {
  const auto [module, exported] = GetParam();
  fake(module);
  // A separate handle to the same file lets each bound pointer be checked against dlsym. dlclose
  // below only drops this reference.
  void* handle = dlopen((platform::pluginDirectory() / module).c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(handle, nullptr);
  ASSERT_EQ(initWith(module), 1);

  int bound = 0;
  int entries = 0;
  // Visits every entry with its name and pointer slot. The test counts all of them and the ones
  // that are bound.
  app().driver.forEachEntry([&](const char* name, auto& pointer) {
    ++entries;
    bound += pointer != nullptr;
    EXPECT_EQ(reinterpret_cast<void*>(pointer), dlsym(handle, name)) << name;
  });
  EXPECT_EQ(entries, pelvane::kDriverEntryCount);
  EXPECT_EQ(bound, exported);
  dlclose(handle);
}

// The second value is how many entries each module exports.
INSTANTIATE_TEST_SUITE_P(Modules, Binding,
                         ::testing::Values(std::pair{"fake_a.so", 26}, std::pair{"fake_minimal.so", 13}));

// Missing entries answer 0, and the name queries leave the buffer untouched. Capability 1001 is
// assumed to be 1 and unknown capabilities are 0, while 1000 follows the module's trueColor.
TEST_F(EngineTest, MissingOptionalEntriesFallBack) {
  ASSERT_EQ(initWith("fake_minimal.so"), 1);
  const pelvane::DriverTable& driver = app().driver;
  char names[8] = "keep";

  EXPECT_EQ(driver.slideAttached(), 0);
  EXPECT_EQ(driver.adfAttached(), 0);
  EXPECT_EQ(driver.transA4Attached(), 0);
  EXPECT_EQ(driver.transA5Attached(), 0);
  EXPECT_EQ(driver.paperNames(names), 0);
  EXPECT_EQ(driver.filterNames(names), 0);
  EXPECT_STREQ(names, "keep");
  EXPECT_EQ(driver.capability(1001), 1);
  EXPECT_EQ(driver.capability(7), 0);
  fake("fake_minimal.so").trueColor = 0;
  EXPECT_EQ(driver.capability(1000), 0);
  fake("fake_minimal.so").trueColor = 1;
  EXPECT_EQ(driver.capability(1000), 1);
}

TEST_F(EngineTest, BoundOptionalEntriesAnswerForThemselves) {
  FakeDriverControl& a = fake("fake_a.so");
  a.slideAttached = 1;
  // With the module exporting its own entries, capability 1001 comes back 0, unlike the fallback's
  // 1.
  a.otherCapabilities = 0;
  std::strcpy(a.paperNames, "A4");
  a.paperNameCount = 1;
  ASSERT_EQ(initWith("fake_a.so"), 1);
  char names[260] = {};

  EXPECT_EQ(app().driver.slideAttached(), 1);
  EXPECT_EQ(app().driver.capability(1001), 0);  // the driver is asked, not assumed
  EXPECT_EQ(app().driver.paperNames(names), 1);
  EXPECT_STREQ(names, "A4");
}

}  // namespace
