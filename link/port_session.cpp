/*
 * Wraps a PortDevice in a session. open gets a device from the test factory or from
 * openPortService, opens it and attaches, and keeps the session id. claim and release exchange
 * fixed little-endian records carrying that id and the token. submit sends the whole PortRequest
 * and copies the answer back. claim, release and submit act only after a successful open, and
 * close clears the id and token so a reopened session starts fresh.
 */
#include "link/port_session.h"

#include <array>
#include <utility>
#include <vector>

namespace q480x {

namespace {

PortDeviceFactory& deviceFactory() {
  static PortDeviceFactory factory;
  return factory;
}

std::unique_ptr<PortDevice> makePortDevice() {
  const PortDeviceFactory& factory = deviceFactory();
  // An empty std::function means no test factory has been installed.
  return factory ? factory() : openPortService();
}

bool storesDestination(std::uint32_t kind) {
  // Only read entries carry a value that the service writes back, so only they may feed a
  // destination. Widths 1, 2 and 4 are accepted, though the module builds only width 1.
  return kind == (REQ_READ | 1) || kind == (REQ_READ | 2) || kind == (REQ_READ | 4);
}

}  // namespace

void setPortDeviceFactory(PortDeviceFactory factory) { deviceFactory() = std::move(factory); }

PortSession::~PortSession() { close(); }

bool PortSession::open(std::string_view serviceName) {
  // Closing first drops any device left from an earlier open before a new one is made.
  close();
  std::unique_ptr<PortDevice> device = makePortDevice();
  if (!device || !device->open(kPortDeviceName)) return false;
  // An answer that leaves the id unwritten reads as refused.
  std::array<std::uint8_t, kAttachOutputSize> answer{};
  // Presetting the refused value means a call that succeeds but writes nothing is still treated as
  // refused.
  storeU32(answer.data(), kSessionRefused);
  std::uint32_t returned = 0;
  const bool attached = device->control(IOCTL_PORT_ATTACH, serviceName.data(),
                                        static_cast<std::uint32_t>(serviceName.size()), answer.data(),
                                        kAttachOutputSize, &returned);
  if (!attached || loadU32(answer.data()) == kSessionRefused) {
    device->close();
    return false;
  }
  sessionId_ = loadU32(answer.data());
  device_ = std::move(device);
  return true;
}

void PortSession::close() {
  if (device_) device_->close();
  device_.reset();
  sessionId_ = 0;
  token_ = 0;
}

bool PortSession::claim(std::uint32_t base, std::uint32_t count) {
  // The token is cleared up front, so every failing path leaves it at 0.
  token_ = 0;
  if (!device_) return false;
  std::array<std::uint8_t, kClaimInputSize> input{};
  storeU32(&input[0], sessionId_);
  storeU32(&input[4], 1);
  storeU32(&input[12], base);
  storeU32(&input[16], count);
  std::array<std::uint8_t, kClaimOutputSize> answer{};
  std::uint32_t returned = 0;
  const bool called =
      device_->control(IOCTL_PORT_CLAIM, input.data(), kClaimInputSize, answer.data(), kClaimOutputSize, &returned);
  // An answer shorter than 24 bytes is refused even if the granted word is nonzero, because the
  // token at offset 12 may not have been written.
  if (!called || returned != kClaimOutputSize || loadU32(&answer[kClaimGrantedOffset]) == 0) return false;
  token_ = loadU32(&answer[kClaimTokenOffset]);
  return true;
}

void PortSession::release() {
  if (!device_) return;
  std::array<std::uint8_t, kReleaseInputSize> input{};
  storeU32(&input[0], sessionId_);
  storeU32(&input[4], token_);
  std::uint32_t returned = 0;
  device_->control(IOCTL_PORT_RELEASE, input.data(), kReleaseInputSize, nullptr, 0, &returned);
  token_ = 0;
}

bool PortSession::submit(PortRequest& request) {
  // An empty request never reaches the device, and it succeeds even on a closed session.
  if (request.used() == 0) return true;
  if (!device_) return false;
  request.setWord(kRequestSessionIdOffset, sessionId_);
  request.setWord(kRequestSubmittedOffset, 1);
  // The answer lands in a copy so that a failed call leaves the request as built.
  std::vector<std::uint8_t> answer(request.bytes(), request.bytes() + request.size());
  const auto size = static_cast<std::uint32_t>(request.size());
  std::uint32_t returned = 0;
  bool done;
  {
    // Only the device call is under the lock; copying the buffer and storing destinations happen
    // outside it.
    std::lock_guard guard(lock_);
    done = device_->control(IOCTL_PORT_SUBMIT, request.bytes(), size, answer.data(), size, &returned);
  }
  if (!done) return false;
  std::copy(answer.begin(), answer.end(), request.bytes());
  for (std::uint32_t entry = 0; entry < request.used(); ++entry) {
    std::uint32_t* destination = request.destination(entry);
    if (destination && storesDestination(request.entryKind(entry))) *destination = request.entryValue(entry);
  }
  return true;
}

std::uint8_t ReadRegister(PortSession& session, std::uint32_t index) {
  PortRequest request(1, 0);
  request.addRead(index);
  session.submit(request);
  // When submission fails, the request keeps its zero-filled value word, so the result is 0.
  return static_cast<std::uint8_t>(request.entryValue(0));
}

void WriteRegister(PortSession& session, std::uint32_t index, std::uint8_t value) {
  PortRequest request(1, 0);
  request.addWrite(index, value);
  session.submit(request);
}

}  // namespace q480x
