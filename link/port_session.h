#pragma once

// A connection to the port I/O service: open, claim a register range, submit
// requests, release, close. Every scanner exchange opens its own session.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string_view>

#include "link/port_device.h"
#include "link/port_request.h"

namespace q480x {

class PortSession {
 public:
  PortSession() = default;
  ~PortSession();
  PortSession(const PortSession&) = delete;
  PortSession& operator=(const PortSession&) = delete;

  // Opens the service device and attaches to the named service; false leaves the
  // session closed (and every request that follows fails).
  bool open(std::string_view serviceName = kPortServiceName);
  void close();
  bool isOpen() const { return device_ != nullptr; }
  std::uint32_t sessionId() const { return sessionId_; }

  // Claims `count` registers from `base`; register indexes of later requests count
  // from there. A refused claim leaves the token at 0.
  bool claim(std::uint32_t base, std::uint32_t count);
  // Releases the range last claimed; the answer is not checked.
  void release();
  std::uint32_t token() const { return token_; }

  // Sends the request. A request with no entries succeeds without being sent. After
  // success the request holds the service's answer and every read with a destination
  // has stored its value there; after failure the request is left as it was built.
  bool submit(PortRequest& request);

 private:
  std::unique_ptr<PortDevice> device_;
  std::uint32_t sessionId_ = 0;
  std::uint32_t token_ = 0;
  std::mutex lock_;  // held around each submission
};

// One-entry requests on an open session. A failed read yields 0.
std::uint8_t ReadRegister(PortSession& session, std::uint32_t index);
void WriteRegister(PortSession& session, std::uint32_t index, std::uint8_t value);

// Where sessions get their device. By default openPortService(); tests put a
// scripted or recording device here. Null goes back to the default.
using PortDeviceFactory = std::function<std::unique_ptr<PortDevice>()>;
void setPortDeviceFactory(PortDeviceFactory factory);

}  // namespace q480x
