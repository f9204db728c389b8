/*
 * Gives each settings-page test a fresh ScanApp whose driver table points at the inline stub
 * entries below, plus a recording UI installed as the platform UI for the test's length. Every
 * stub entry reads the one StubAnswers record returned by stub(). SetUp resets that record to its
 * defaults, so a test changes an answer by writing stub() before it builds a page model. SetUp
 * wires the entries before ApplyFactoryDefaults and SetScanSize, so the entries are in place when
 * those calls run.
 */
#pragma once

// A ScanApp of its own, a recording UI and a driver table whose answers each test
// sets, for the rules of the settings pages.

#include <algorithm>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "sheets/page_support.h"
#include "engine/scanner.h"
#include "platform/recording_ui.h"

namespace pelvane {

// What the stub entries answer.
struct StubAnswers {
  short maxResolution = 600;
  int colour = 1;
  int otherCapabilities = 0;
  int adf = 0, slide = 0, transA5 = 0, transA4 = 0;
  std::vector<char> halftoneNames;  // written as given
  short halftoneCount = 0;
  std::vector<char> paperNames;
  short paperCount = 0;
  std::vector<char> filterNames;
  short filterCount = 0;
};

inline StubAnswers& stub() {
  // One record for the whole test binary; SetUp resets it before each PageTest so answers set by
  // one test do not carry into the next.
  static StubAnswers answers;
  return answers;
}

namespace stub_entry {
inline int resolutionInfo(short* max, short* min, short* step) {
  *max = stub().maxResolution, *min = 50, *step = 50;
  return 1;
}
// Only capability number 1000 reads the colour answer; every other number reads otherCapabilities.
inline int isCapableOf(int capability) { return capability == 1000 ? stub().colour : stub().otherCapabilities; }
inline int adf() { return stub().adf; }
inline int slide() { return stub().slide; }
inline int transA5() { return stub().transA5; }
inline int transA4() { return stub().transA4; }
inline void* halftonePattern(char* names, short* count) {
  std::copy(stub().halftoneNames.begin(), stub().halftoneNames.end(), names);
  *count = stub().halftoneCount;
  return names;
}
inline short paperNames(char* names) {
  std::copy(stub().paperNames.begin(), stub().paperNames.end(), names);
  return stub().paperCount;
}
inline short filterNames(char* names) {
  std::copy(stub().filterNames.begin(), stub().filterNames.end(), names);
  return stub().filterCount;
}
}  // namespace stub_entry

inline std::vector<char> nameList(std::initializer_list<const char*> names) {
  std::vector<char> list;
  // Each name goes in with its terminating zero, so {"A", "BC"} gives 'A', 0, 'B', 'C', 0, which
  // is five chars packed back to back.
  for (const char* name : names) list.insert(list.end(), name, name + std::strlen(name) + 1);
  return list;
}

class PageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::setUi(ui);
    stub() = {};
    DriverTable& d = app.driver;
    d.resolutionInfo = stub_entry::resolutionInfo;
    d.isCapableOf = stub_entry::isCapableOf;
    d.isADFAttached = stub_entry::adf;
    d.isSlideAttached = stub_entry::slide;
    d.isTransA5Attached = stub_entry::transA5;
    d.isTransA4Attached = stub_entry::transA4;
    d.getHalftonePattern = stub_entry::halftonePattern;
    d.getPaperNames = stub_entry::paperNames;
    d.getFilterNames = stub_entry::filterNames;
    app.ApplyFactoryDefaults();
    app.SetScanSize(kLetterPreset);
  }
  // Uninstalls the platform UI so the recording UI held by this fixture is not left installed
  // after the test.
  void TearDown() override { platform::setUi(nullptr); }

  // Hands a page a callback that appends each redraw kind, as an int and in call order, to
  // redraws.
  RedrawRequest recordRedraws() {
    return [this](RedrawKind kind) { redraws.push_back(static_cast<int>(kind)); };
  }

  ScanApp app;
  std::vector<int> redraws;
  std::shared_ptr<platform::RecordingUi> ui = std::make_shared<platform::RecordingUi>();
};

}  // namespace pelvane
