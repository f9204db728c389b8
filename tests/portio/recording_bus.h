#pragma once

// A bus that records every access and answers reads from a script, for the service's
// tests and benchmarks.

#include <cstdint>
#include <deque>
#include <map>
#include <set>
#include <vector>

#include "portio/bus.h"

namespace portio::testing {

struct Access {
  bool write = false;
  std::uint16_t port = 0;
  unsigned width = 1;
  std::uint32_t value = 0;
  friend bool operator==(const Access&, const Access&) = default;
};

class RecordingBus final : public Bus {
 public:
  bool claim(std::uint16_t base, std::uint32_t count) override {
    claims.push_back({base, count});
    return refused.count(base) == 0;
  }
  void release(std::uint16_t base, std::uint32_t count) override { releases.push_back({base, count}); }

  // Reads of a port take the scripted values in turn, then its steady value.
  std::uint32_t read(std::uint16_t port, unsigned width) override {
    std::uint32_t value = steady[port];
    std::deque<std::uint32_t>& queue = scripted[port];
    if (!queue.empty()) {
      value = queue.front();
      queue.pop_front();
    }
    accesses.push_back({false, port, width, value});
    return value;
  }
  void write(std::uint16_t port, unsigned width, std::uint32_t value) override {
    accesses.push_back({true, port, width, value});
  }

  std::vector<Access> accesses;
  std::vector<std::pair<std::uint16_t, std::uint32_t>> claims;
  std::vector<std::pair<std::uint16_t, std::uint32_t>> releases;
  std::set<std::uint16_t> refused;
  std::map<std::uint16_t, std::uint32_t> steady;
  std::map<std::uint16_t, std::deque<std::uint32_t>> scripted;
};

}  // namespace portio::testing
