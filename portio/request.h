#pragma once

// A port request as the service reads it. Every request is checked whole before any
// of it runs; a request that fails the check is refused and nothing touches the bus.
//
// Header (little-endian u32 words): 0 session id, 4 format 0x00030000, 8 reserved,
// 12 used entries, 16 capacity, 20 submitted, 24 status (written here), 28 count
// (written here), 32 data size, 36 data size again, 40 and 44 reserved. Then
// capacity entries of 32 bytes, then the data area.
//
// Entries (u32 words): 0 kind, 4 register index (a wait: the mask), 8 value (a wait:
// the level 0 or 1). Kinds: 0x80 + width read, 0xC0 + width write, 0xE0 + width read
// block, 0x02 wait, 0x04 end; width 1, 2 or 4. Entries stop at an end or at `used`.
//
// How entries run:
// - read: the value lands in word 8 of the entry.
// - write: the value (which must fit the width) goes to the register.
// - read block: fills the data area with readings of one register, data size / width
//   of them. At most one per request.
// - wait: turns the read or read block right before it into a poll: it reads until
//   (value AND mask) is 0 (level 0) or the mask (level 1), at most kWaitPolls times. A
//   polled block stops at the reading that met it; a polled read keeps the last value.
//   `count` receives the readings that missed: less than the readings allowed exactly
//   when the condition was met. `status` receives 1 when a wait gave up or a block
//   came back short (the port stopped delivering), else 0.
// A data area may hold at most kMaxDataSize bytes, and a request holds the bus for at
// most kRequestTimeLimit (plus the one access under way when it runs out): past it the
// rest of the request does not run, and status is 1 as for a wait that gave up (a
// wait cut short counts every reading it was allowed as missed). A stuck port thus
// answers with a failure instead of holding the service from every other caller.
// Register indexes count from the base of the session's current claim; an access must
// lie wholly inside it.

#include <chrono>
#include <cstddef>
#include <functional>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "portio/bus.h"

namespace portio {

inline constexpr std::size_t kHeaderSize = 48;
inline constexpr std::size_t kEntrySize = 32;
inline constexpr std::uint32_t kRequestFormat = 0x00030000;
inline constexpr std::size_t kSessionOffset = 0;
inline constexpr std::size_t kFormatOffset = 4;
inline constexpr std::size_t kUsedOffset = 12;
inline constexpr std::size_t kCapacityOffset = 16;
inline constexpr std::size_t kStatusOffset = 24;
inline constexpr std::size_t kCountOffset = 28;
inline constexpr std::size_t kDataSizeOffset = 32;
inline constexpr std::size_t kDataSize2Offset = 36;

inline constexpr std::uint32_t kKindRead = 0x80;
inline constexpr std::uint32_t kKindWrite = 0xC0;
inline constexpr std::uint32_t kKindReadBlock = 0xE0;
inline constexpr std::uint32_t kKindWait = 0x02;
inline constexpr std::uint32_t kKindEnd = 0x04;

// Readings a wait takes at most.
inline constexpr std::uint32_t kWaitPolls = 2000;
inline constexpr std::uint32_t kMaxDataSize = 1 << 20;
// The module's longest request, a line of 1 MiB of readings, takes about a second on
// a real port; the rest take milliseconds.
inline constexpr std::chrono::milliseconds kRequestTimeLimit{2000};

// The time a request's run may still take, on a clock tests may replace.
class Deadline {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  Deadline(const Clock& now, std::chrono::steady_clock::duration limit) : now_(now), end_(now() + limit) {}
  bool passed() const { return now_() >= end_; }

 private:
  const Clock& now_;
  std::chrono::steady_clock::time_point end_;
};

// Why a request was refused.
enum class Problem {
  None,
  TooShort,        // smaller than the header
  Format,          // format word is not 0x00030000
  UnknownSession,  // a session id the device does not know
  Layout,          // used > capacity, the two data sizes differ, or entries and data overrun the buffer
  TooLarge,        // a data area above kMaxDataSize
  UnknownKind,     // an entry kind or width the service does not know
  NoClaim,         // a register access without a claimed range
  OutsideClaim,    // register index (with its width) beyond the claimed range
  ValueTooWide,    // a write value that does not fit its width
  BadLevel,        // a wait level other than 0 or 1
  LoneWait,        // a wait not right after a read or read block
  SecondBlock,     // more than one read block
  BlockSize,       // a data area that is not a whole number of readings
  Unmapped,        // an access the bus cannot carry (Bus::refusal)
};

struct Window {
  std::uint16_t base = 0;
  std::uint32_t count = 0;
};

struct Step {
  enum class Op { Read, Write, Block } op = Op::Read;
  std::size_t entry = 0;  // offset of the entry in the request
  std::uint16_t port = 0;
  unsigned width = 1;
  std::uint32_t value = 0;
  std::uint32_t readings = 0;  // read block
  bool polled = false;
  std::uint32_t mask = 0;
  bool levelHigh = false;
};

struct Plan {
  std::vector<Step> steps;
  std::size_t dataOffset = 0;
};

std::uint32_t loadWord(std::span<const std::uint8_t> bytes, std::size_t at);
void storeWord(std::span<std::uint8_t> bytes, std::size_t at, std::uint32_t value);
// A reading of `width` bytes, low byte first.
void storeReading(std::span<std::uint8_t> bytes, std::size_t at, std::uint32_t value, unsigned width);

// Checks a request against its own buffer and the claimed window (null: none).
std::optional<Plan> planRequest(std::span<const std::uint8_t> request, const Window* window, Problem& problem);

// Why the bus cannot carry the plan (its first refused access), or empty.
std::string busRefusal(const Plan& plan, const Bus& bus);

// Runs a checked plan on the bus until it ends or the deadline passes, writing values
// read, the data area, count and status into `request`.
void runPlan(const Plan& plan, std::span<std::uint8_t> request, Bus& bus, const Deadline& deadline);

}  // namespace portio
