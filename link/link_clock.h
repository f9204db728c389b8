#pragma once

// The module's only pause (after the transfer parameters) goes through this clock so
// that tests can record it instead of waiting.

#include <chrono>
#include <memory>

namespace q480x {

class LinkClock {
 public:
  virtual ~LinkClock() = default;
  virtual void pause(std::chrono::milliseconds duration) = 0;
};

LinkClock& linkClock();
// Replaces the clock in force (tests); null goes back to the real one.
void setLinkClock(std::shared_ptr<LinkClock> clock);

}  // namespace q480x
