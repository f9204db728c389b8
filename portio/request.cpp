/*
 * Turns a request buffer into a plan and runs it against a bus. planRequest checks the header,
 * then makes each entry a read, write or block-read step inside the claimed window, folding a wait
 * entry into the step before it as a polling condition. busRefusal asks the bus about every step
 * before any runs. runPlan then performs the steps in order until the deadline passes, writing
 * read values into their entries, block readings into the data area, and a count and a gave-up
 * flag into the header. Words are four bytes, low byte first.
 */
#include "portio/request.h"

#include <algorithm>

namespace portio {

namespace {

// A kind keeps its family in the bits above bit 2 and its width in bits 0-2.
constexpr std::uint32_t kKindFamilyMask = 0xF8;
constexpr std::uint32_t kWidthMask = 0x07;
constexpr std::size_t kIndexWord = 4;
constexpr std::size_t kValueWord = 8;

bool knownWidth(std::uint32_t width) { return width == 1 || width == 2 || width == 4; }

// Width 4 is checked apart because shifting a 32-bit value by 32 is undefined; 0x1FF does not fit
// width 1.
bool fits(std::uint32_t value, unsigned width) { return width == 4 || (value >> (8 * width)) == 0; }

bool conditionMet(const Step& step, std::uint32_t value) {
  const std::uint32_t masked = value & step.mask;
  // High needs every mask bit set and low needs every one clear: mask 0x80 on 0xC0 meets high.
  return step.levelHigh ? masked == step.mask : masked == 0;
}

Problem checkHeader(std::span<const std::uint8_t> request) {
  if (request.size() < kHeaderSize) return Problem::TooShort;
  if (loadWord(request, kFormatOffset) != kRequestFormat) return Problem::Format;
  const std::uint64_t used = loadWord(request, kUsedOffset);
  const std::uint64_t capacity = loadWord(request, kCapacityOffset);
  const std::uint64_t dataSize = loadWord(request, kDataSizeOffset);
  // Both copies of the data size must agree.
  if (used > capacity || dataSize != loadWord(request, kDataSize2Offset)) return Problem::Layout;
  if (dataSize > kMaxDataSize) return Problem::TooLarge;
  // The sum is taken in 64 bits, so a huge capacity cannot wrap past the check.
  if (kHeaderSize + kEntrySize * capacity + dataSize > request.size()) return Problem::Layout;
  return Problem::None;
}

// One read, write or read block entry made into a step.
Problem registerStep(std::span<const std::uint8_t> request, std::size_t entry, std::uint32_t kind, const Window* window,
                     Step& step) {
  const std::uint32_t family = kind & kKindFamilyMask;
  const std::uint32_t width = kind & kWidthMask;
  if ((family != kKindRead && family != kKindWrite && family != kKindReadBlock) || !knownWidth(width)) {
    return Problem::UnknownKind;
  }
  // Kinds are checked before the claim, so an unknown kind reports as unknown even without a
  // window.
  if (!window) return Problem::NoClaim;
  const std::uint64_t index = loadWord(request, entry + kIndexWord);
  // The access's last byte must lie in the window: index 3 at width 2 needs a count of at least 5.
  if (index + width > window->count) return Problem::OutsideClaim;
  step.entry = entry;
  step.width = width;
  step.port = static_cast<std::uint16_t>(window->base + index);
  step.op = family == kKindRead ? Step::Op::Read : family == kKindWrite ? Step::Op::Write : Step::Op::Block;
  if (step.op == Step::Op::Write) {
    step.value = loadWord(request, entry + kValueWord);
    if (!fits(step.value, step.width)) return Problem::ValueTooWide;
  }
  return Problem::None;
}

Problem attachWait(std::span<const std::uint8_t> request, std::size_t entry, Plan& plan) {
  // A wait must follow a read or block step that is not already polled.
  if (plan.steps.empty() || plan.steps.back().op == Step::Op::Write || plan.steps.back().polled) return Problem::LoneWait;
  const std::uint32_t level = loadWord(request, entry + kValueWord);
  // Level 0 waits for low and 1 for high.
  if (level > 1) return Problem::BadLevel;
  Step& polled = plan.steps.back();
  polled.polled = true;
  polled.mask = loadWord(request, entry + kIndexWord);
  polled.levelHigh = level == 1;
  return Problem::None;
}

}  // namespace

std::uint32_t loadWord(std::span<const std::uint8_t> bytes, std::size_t at) {
  return std::uint32_t{bytes[at]} | std::uint32_t{bytes[at + 1]} << 8 | std::uint32_t{bytes[at + 2]} << 16 |
         std::uint32_t{bytes[at + 3]} << 24;
}

void storeReading(std::span<std::uint8_t> bytes, std::size_t at, std::uint32_t value, unsigned width) {
  for (unsigned i = 0; i < width; ++i) bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

void storeWord(std::span<std::uint8_t> bytes, std::size_t at, std::uint32_t value) { storeReading(bytes, at, value, 4); }

std::optional<Plan> planRequest(std::span<const std::uint8_t> request, const Window* window, Problem& problem) {
  problem = checkHeader(request);
  if (problem != Problem::None) return std::nullopt;
  const std::uint32_t used = loadWord(request, kUsedOffset);
  const std::uint32_t dataSize = loadWord(request, kDataSizeOffset);
  Plan plan;
  // The data area follows all capacity entries, not just the used ones.
  plan.dataOffset = kHeaderSize + kEntrySize * loadWord(request, kCapacityOffset);
  bool blockSeen = false;
  for (std::uint32_t i = 0; i < used && problem == Problem::None; ++i) {
    const std::size_t entry = kHeaderSize + kEntrySize * i;
    const std::uint32_t kind = loadWord(request, entry);
    // An end entry stops the list before used is reached.
    if (kind == kKindEnd) break;
    if (kind == kKindWait) {
      problem = attachWait(request, entry, plan);
      continue;
    }
    Step step;
    problem = registerStep(request, entry, kind, window, step);
    if (problem == Problem::None && step.op == Step::Op::Block) {
      if (blockSeen) {
        problem = Problem::SecondBlock;
      } else if (dataSize % step.width != 0) {
        problem = Problem::BlockSize;
      }
      blockSeen = true;
      // The readings come from the data size: 8 bytes at width 2 give 4.
      step.readings = dataSize / step.width;
    }
    plan.steps.push_back(step);
  }
  if (problem != Problem::None) return std::nullopt;
  return plan;
}

std::string busRefusal(const Plan& plan, const Bus& bus) {
  for (const Step& step : plan.steps) {
    Bus::AccessKind access = Bus::AccessKind::Read;
    if (step.op == Step::Op::Write) access = Bus::AccessKind::Write;
    // A polled block runs as a loop of single reads, so it is screened as reads.
    if (step.op == Step::Op::Block && !step.polled) access = Bus::AccessKind::Block;
    std::string refusal = bus.refusal(step.port, step.width, access, step.value);
    if (!refusal.empty()) return refusal;
  }
  return {};
}

void runPlan(const Plan& plan, std::span<std::uint8_t> request, Bus& bus, const Deadline& deadline) {
  std::uint32_t count = 0;
  bool gaveUp = false;
  for (const Step& step : plan.steps) {
    if (deadline.passed()) {
      gaveUp = true;
      break;
    }
    switch (step.op) {
      case Step::Op::Write:
        bus.write(step.port, step.width, step.value);
        break;
      case Step::Op::Read: {
        // An unpolled read happens once; a polled one repeats up to kWaitPolls times until the
        // condition holds.
        const std::uint32_t polls = step.polled ? kWaitPolls : 1;
        std::uint32_t value = 0;
        std::uint32_t reading = 0;
        for (; reading < polls; ++reading) {
          if (reading > 0 && deadline.passed()) {
            // A deadline passed after the first reading counts as the condition never met.
            reading = polls;
            break;
          }
          value = bus.read(step.port, step.width);
          if (!step.polled || conditionMet(step, value)) break;
        }
        // The last value read goes back into the entry's value word.
        storeWord(request, step.entry + kValueWord, value);
        if (step.polled) {
          // count holds the index of the reading that met the condition, or polls when none did.
          count = reading;
          gaveUp = gaveUp || reading == polls;
        }
        break;
      }
      case Step::Op::Block: {
        if (!step.polled) {
          // Readings land at the start of the data area; a short block sets the gave-up flag.
          const std::uint32_t got = bus.readBlock(step.port, step.width, request.data() + plan.dataOffset, step.readings);
          gaveUp = gaveUp || got < step.readings;
          break;
        }
        // A polled block stores every reading and stops at kWaitPolls readings even if the data
        // area holds more.
        const std::uint32_t readings = std::min(step.readings, kWaitPolls);
        std::uint32_t reading = 0;
        for (; reading < readings; ++reading) {
          if (reading > 0 && deadline.passed()) {
            reading = readings;
            break;
          }
          const std::uint32_t value = bus.read(step.port, step.width);
          storeReading(request, plan.dataOffset + std::size_t{reading} * step.width, value, step.width);
          if (conditionMet(step, value)) break;
        }
        count = reading;
        gaveUp = gaveUp || reading == readings;
        break;
      }
    }
  }
  // Both words are written even when the loop stopped early; status is 1 if the deadline passed or
  // any step gave up.
  storeWord(request, kCountOffset, count);
  storeWord(request, kStatusOffset, gaveUp ? 1 : 0);
}

}  // namespace portio
