#pragma once

// Every protocol test starts from nothing found, records message boxes and pauses
// instead of showing or waiting, and leaves the defaults behind.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <vector>

#include "link/link_clock.h"
#include "link/port_session.h"
#include "link/scanner_link.h"
#include "platform/recording_ui.h"

namespace q480x::test {

class RecordingClock : public LinkClock {
 public:
  void pause(std::chrono::milliseconds duration) override { pauses.push_back(duration); }
  std::vector<std::chrono::milliseconds> pauses;
};

class LinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetScannerCaches();
    platform::setUi(ui_);
    setLinkClock(clock_);
  }
  void TearDown() override {
    setPortDeviceFactory(nullptr);
    setLinkClock(nullptr);
    platform::setUi(nullptr);
    ResetScannerCaches();
  }

  std::shared_ptr<platform::RecordingUi> ui_ = std::make_shared<platform::RecordingUi>();
  std::shared_ptr<RecordingClock> clock_ = std::make_shared<RecordingClock>();
};

}  // namespace q480x::test
