// SCAN_ShowPropertyPage with a sheet registered in place of the Qt one, and which
// sheet and caption a host gets.

#include <gtest/gtest.h>

#include <new>
#include <string>

#include "engine/windows.h"
#include "engine_fixture.h"
#include "pelvane/pelvane.h"

namespace pelvane {
namespace {

// A recording UI that claims to open windows, so a registered sheet is in force.
class WindowedUi : public platform::RecordingUi {
 public:
  bool showsWindows() const override { return true; }
};

class HostSheetTest : public EngineTest {
 protected:
  void TearDown() override {
    registerPropertySheet(nullptr);
    EngineTest::TearDown();
  }

  void useWindowedUi() {
    ui = std::make_shared<WindowedUi>();
    platform::setUi(ui);
  }
};

TEST(SheetRules, StyleAndCaptionFollowTheHostAndTheFlag) {
  struct Case {
    const char* host;
    int flag;
    SheetStyle style;
    const char* caption;
  } cases[] = {
      {"Quillet", 0, SheetStyle::DalvPro, "Quillet TWAIN 32 V.2.1"},
      {"Quillet", 1, SheetStyle::DalvPro, "Scan Settings"},
      {"Larkspire", 0, SheetStyle::PBPro, "Larkspire"},
      {"Larkspire", 7, SheetStyle::PBPro, "Scan Settings"},
      {"larkspire", 0, SheetStyle::DalvPro, "Quillet TWAIN 32 V.2.1"},  // compared with case
  };
  for (const Case& c : cases) {
    EXPECT_EQ(sheetStyleFor(c.host), c.style) << c.host;
    EXPECT_EQ(sheetCaption(sheetStyleFor(c.host), c.flag), c.caption) << c.host << " " << c.flag;
  }
}

TEST_F(HostSheetTest, ShowPropertyPageWithoutWindowsSaysSoAndChangesNothing) {
  ASSERT_EQ(initWith("fake_a.so"), 1);
  bool opened = false;
  registerPropertySheet([&](const SheetRequest&) -> short {
    opened = true;
    return 500;
  });
  EXPECT_EQ(SCAN_ShowPropertyPage(nullptr, 0), -1);
  EXPECT_FALSE(opened) << "the console UI opens no windows";
  ASSERT_EQ(ui->messages.size(), 1u);
  EXPECT_NE(ui->messages[0].text.find("no display"), std::string::npos);
}

TEST_F(HostSheetTest, ShowPropertyPageReloadsWhatTheSheetSaved) {
  useWindowedUi();
  ASSERT_EQ(initWith("fake_a.so"), 1);
  app().hostName = "Larkspire";
  app().SaveSettings();
  const std::string before = readProfile();
  const std::int16_t saved = app().settings.resolution;
  int dummyWindow = 0;

  SheetRequest seen;
  registerPropertySheet([&](const SheetRequest& request) -> short {
    seen = request;
    app().settings.resolution = 450;  // changed, never applied
    return -1;
  });
  EXPECT_EQ(SCAN_ShowPropertyPage(&dummyWindow, 0), -1);
  EXPECT_EQ(seen.style, SheetStyle::PBPro);
  EXPECT_EQ(seen.caption, "Larkspire");
  EXPECT_EQ(seen.parent, &dummyWindow);
  EXPECT_EQ(app().hostWindow, &dummyWindow);
  EXPECT_EQ(app().settings.resolution, saved) << "the sheet's change is dropped";
  EXPECT_EQ(readProfile(), before) << "a cancelled sheet leaves the profile byte for byte";

  registerPropertySheet([&](const SheetRequest& request) -> short {
    seen = request;
    app().settings.resolution = 200;
    app().SaveSettings();
    app().settings.resolution = 250;  // after the save: dropped
    return 1000;
  });
  EXPECT_EQ(SCAN_ShowPropertyPage(&dummyWindow, 1), 1000);
  EXPECT_EQ(seen.caption, "Scan Settings");
  EXPECT_EQ(seen.allowImageOptions, 1);
  EXPECT_EQ(app().settings.resolution, 200);
}

// A sheet that runs out of memory throws nothing into the host, which hears the
// answer of a sheet that applied nothing.
TEST_F(HostSheetTest, ShowPropertyPageThatRunsOutOfMemoryAnswersAsNothingApplied) {
  useWindowedUi();
  ASSERT_EQ(initWith("fake_a.so"), 1);
  registerPropertySheet([](const SheetRequest&) -> short { throw std::bad_alloc(); });
  short answer = 0;
  int dummyWindow = 0;
  EXPECT_NO_THROW(answer = SCAN_ShowPropertyPage(&dummyWindow, 0));
  EXPECT_EQ(answer, -1);
}

}  // namespace
}  // namespace pelvane
