/*
 * Keeps one process-wide clock that the module pauses through. It is created on first use as a
 * clock that really sleeps, unless a test has installed another, and installing null brings back
 * that default.
 */
#include "link/link_clock.h"

#include <thread>
#include <utility>

namespace q480x {

namespace {

class RealClock : public LinkClock {
 public:
  void pause(std::chrono::milliseconds duration) override { std::this_thread::sleep_for(duration); }
};

std::shared_ptr<LinkClock>& clockInForce() {
  static std::shared_ptr<LinkClock> clock;
  return clock;
}

}  // namespace

LinkClock& linkClock() {
  std::shared_ptr<LinkClock>& clock = clockInForce();
  if (!clock) clock = std::make_shared<RealClock>();
  return *clock;
}

void setLinkClock(std::shared_ptr<LinkClock> clock) { clockInForce() = std::move(clock); }

}  // namespace q480x
