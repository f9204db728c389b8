// Feeds arbitrary device control calls to the port I/O service on the virtual
// scanner: attach names, claims, releases, raw requests and well-formed requests of
// arbitrary entries, so that both the service's checks and the scanner's register
// model see any traffic.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "portio/service.h"
#include "sim/virtual_scanner.h"

namespace {

// A cursor over the fuzzer's bytes. Reading past the end yields zeros instead of failing, so every
// decoding step runs on inputs of any length.
class Input {
 public:
  Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  bool empty() const { return at_ >= size_; }
  std::uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
  // Little-endian: bytes 01 02 03 04 give 0x04030201, and a short tail is padded with zeros.
  std::uint32_t word() {
    std::uint32_t w = 0;
    for (int i = 0; i < 4; ++i) w |= std::uint32_t{byte()} << (8 * i);
    return w;
  }
  // Stops early at the end of the input, so the vector may hold fewer than n bytes.
  std::vector<std::uint8_t> bytes(std::size_t n) {
    std::vector<std::uint8_t> out;
    while (n-- > 0 && !empty()) out.push_back(byte());
    return out;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

void call(portio::Service& service, portio::Service::Handle device, std::uint32_t code,
          const std::vector<std::uint8_t>& in, std::size_t outSize) {
  std::vector<std::uint8_t> out(outSize);
  std::uint32_t returned = 0;
  // The outcome and the returned count are ignored; each call exists only to drive the service and
  // the register model.
  service.control(device, code, in, out, returned);
}

// A request whose header is right, so that its entries get checked and run.
std::vector<std::uint8_t> wellFormed(Input& input, std::uint32_t session) {
  // Up to 7 entries and 63 data bytes. Example: 3 entries and 10 data bytes give kHeaderSize + 3 ×
  // kEntrySize + 10 bytes.
  const std::uint32_t entries = input.byte() % 8;
  const std::uint32_t dataSize = input.byte() % 64;
  std::vector<std::uint8_t> r(portio::kHeaderSize + portio::kEntrySize * entries + dataSize, 0);
  // The session from the attach lets the service accept the request and go on to the entries.
  portio::storeWord(r, portio::kSessionOffset, session);
  portio::storeWord(r, portio::kFormatOffset, portio::kRequestFormat);
  // Used and capacity, and both data-size words, are set to agree with the buffer so the header
  // checks pass.
  portio::storeWord(r, portio::kUsedOffset, entries);
  portio::storeWord(r, portio::kCapacityOffset, entries);
  portio::storeWord(r, portio::kDataSizeOffset, dataSize);
  portio::storeWord(r, portio::kDataSize2Offset, dataSize);
  for (std::uint32_t i = 0; i < entries; ++i) {
    const std::size_t at = portio::kHeaderSize + portio::kEntrySize * i;
    portio::storeWord(r, at, input.byte());
    // The middle word of each entry is kept to 0..3.
    portio::storeWord(r, at + 4, input.byte() % 4);
    portio::storeWord(r, at + 8, input.byte());
  }
  return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The process-wide virtual scanner is reset only on the first input, so its state carries over
  // between inputs.
  static const bool once = [] {
    sim::Config config;
    config.sheet = std::make_shared<sim::Sheet>(64, 64);
    sim::resetProcessScanner(config);
    return true;
  }();
  (void)once;
  Input input(data, size);
  // A fresh service per input, on the simulated bus.
  portio::Service service(portio::makeSimBus());
  // An odd first byte opens the first name, an even one the second.
  const portio::Service::Handle device = service.open(input.byte() % 2 ? "DRIVERX.VXD" : "_Default30");
  std::vector<std::uint8_t> attachName = {'_', 'D', 'e', 'f', 'a', 'u', 'l', 't', '3', '0'};
  std::uint32_t session = 0;
  {
    std::vector<std::uint8_t> out(4);
    std::uint32_t returned = 0;
    // The session is taken only if the attach succeeds; otherwise it stays 0 and later requests
    // carry 0.
    if (service.control(device, portio::kControlAttach, attachName, out, returned)) session = portio::loadWord(out, 0);
  }
  while (!input.empty()) {
    switch (input.byte() % 6) {
      case 0:
        call(service, device, portio::kControlAttach, input.bytes(input.byte() % 16), input.byte() % 8);
        break;
      case 1: {
        std::vector<std::uint8_t> in(portio::kClaimInputSize, 0);
        // Three times in four the claim uses the real session, else an arbitrary word.
        portio::storeWord(in, 0, input.byte() % 4 ? session : input.word());
        // Half the time the address is 0x378 plus 0 to 3 times 0x400, i.e. 0x378, 0x778, 0xB78 or
        // 0xF78; otherwise it is an arbitrary word.
        portio::storeWord(in, 12, input.byte() % 2 ? 0x378u + input.byte() % 4 * 0x400u : input.word());
        portio::storeWord(in, 16, input.byte() % 8);
        // The output buffer is one byte short half the time, so the claim's size check sees both
        // cases.
        call(service, device, portio::kControlClaim, in, portio::kClaimOutputSize - input.byte() % 2);
        break;
      }
      case 2: {
        std::vector<std::uint8_t> in(portio::kReleaseInputSize, 0);
        portio::storeWord(in, 0, session);
        portio::storeWord(in, 4, input.byte());
        call(service, device, portio::kControlRelease, in, 0);
        break;
      }
      case 3: {
        // The length is one byte plus 256 times another byte modulo 4, at most 1023.
        const std::vector<std::uint8_t> raw = input.bytes(input.byte() + (input.byte() % 4) * 256u);
        const std::size_t shrink = input.byte() % 3;
        // The output is one byte longer than the input, equal to it, or one shorter. The guard
        // keeps an empty input with shrink 2 at 0 instead of wrapping.
        call(service, device, portio::kControlSubmit, raw, raw.size() + 1 > shrink ? raw.size() + 1 - shrink : 0);
        break;
      }
      case 4: {
        const std::vector<std::uint8_t> request = wellFormed(input, session);
        call(service, device, portio::kControlSubmit, request, request.size());
        break;
      }
      default:
        // An arbitrary control code with up to 39 input bytes and a 39-byte output.
        call(service, device, input.word(), input.bytes(input.byte() % 40), input.byte() % 40);
        break;
    }
  }
  service.close(device);
  return 0;
}
