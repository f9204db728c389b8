#pragma once

// The port I/O service: the device the module opens, its sessions, the port ranges
// they claim and the requests they submit, run on a bus. It answers the four device
// control codes with exactly the sizes the module expects and refuses, with a failed
// call, anything malformed: a wrong size, an unknown session or token, a request that
// does not check out (portio/request.h).
//
//   ATTACH  0x228198  in: the service name, no terminator      out: 4 bytes, session id
//                     ("_Default30", any case; another name is answered 0xFFFFFFFF)
//   SUBMIT  0x228120  in: a request                            out: the request, run
//   CLAIM   0x228150  in: 32 bytes: session, 1, 0, base, count, 0, 0, 0
//                     out: 24 bytes: granted at 0, token at 12
//   RELEASE 0x228154  in: 16 bytes: session, token, 0, 0      out: nothing
//
// The device opens as "DRIVERX.VXD" (sessions come from ATTACH) or by the service's own
// name "_Default30" (session id 0 is valid at once), either with or without a leading
// "\\.\". A claim is granted when the bus allows the range and no other session holds
// any of it; requests address the session's most recent claim still held. Closing the
// device ends its sessions and releases their claims.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <string_view>
#include <vector>

#include "portio/bus.h"
#include "portio/request.h"

namespace portio {

inline constexpr std::uint32_t kControlAttach = 0x228198;
inline constexpr std::uint32_t kControlSubmit = 0x228120;
inline constexpr std::uint32_t kControlClaim = 0x228150;
inline constexpr std::uint32_t kControlRelease = 0x228154;

inline constexpr std::uint32_t kAttachRefused = 0xFFFFFFFF;
inline constexpr std::size_t kClaimInputSize = 32;
inline constexpr std::size_t kClaimOutputSize = 24;
inline constexpr std::size_t kReleaseInputSize = 16;
// Sessions one open device may attach.
inline constexpr std::size_t kMaxSessionsPerDevice = 64;

class Service {
 public:
  using Handle = std::uint32_t;

  // `now` times each request's run (tests give their own clock).
  explicit Service(std::unique_ptr<Bus> bus, Deadline::Clock now = std::chrono::steady_clock::now);

  // 0 when the name is not this service's.
  Handle open(std::string_view name);
  void close(Handle handle);

  // One device control call; false refuses it and leaves `out` untouched.
  bool control(Handle handle, std::uint32_t code, std::span<const std::uint8_t> in, std::span<std::uint8_t> out,
               std::uint32_t& returned);

  // Holds a printer port for a scan job where the bus arbitrates ports (Bus::hold).
  Bus::Hold holdPort(std::uint16_t base);
  void letGoPort(std::uint16_t base);

  // Why the last submitted request was refused (tests).
  Problem lastProblem() const;

 private:
  struct Claim {
    std::uint32_t token = 0;
    std::uint16_t base = 0;
    std::uint32_t count = 0;
  };
  struct Session {
    std::uint32_t id = 0;
    std::vector<Claim> claims;  // most recent last
  };
  struct Device {
    std::vector<Session> sessions;
  };

  bool attach(Device& device, std::span<const std::uint8_t> in, std::span<std::uint8_t> out, std::uint32_t& returned);
  bool claim(Device& device, std::span<const std::uint8_t> in, std::span<std::uint8_t> out, std::uint32_t& returned);
  bool release(Device& device, std::span<const std::uint8_t> in, std::uint32_t& returned);
  bool submit(Device& device, std::span<const std::uint8_t> in, std::span<std::uint8_t> out, std::uint32_t& returned);

  Session* findSession(Device& device, std::uint32_t id);
  bool heldByOthers(const Session& asking, std::uint32_t base, std::uint32_t count) const;
  std::uint32_t nextToken();
  void releaseAll(Session& session);

  mutable std::mutex mutex_;
  std::unique_ptr<Bus> bus_;
  Deadline::Clock now_;
  std::map<Handle, Device> devices_;
  Handle nextHandle_ = 1;
  std::uint32_t nextSession_ = 1;
  std::uint32_t lastToken_ = 0;
  Problem lastProblem_ = Problem::None;
};

// The service of this process on the bus chooseBus() names; null (reported once on
// stderr) when that bus cannot be had.
Service* processService();

// Hands a front end's choice of bus to chooseBus() for this process's service, until
// the service is made; an empty name withdraws it. Answers the name of the bus the
// service runs on, or will.
std::string choosePortService(std::string_view name);

// Puts a service on `bus` in its place (tests); null goes back to choosing at next use.
// Devices opened on the old service must be closed first.
void resetProcessService(std::unique_ptr<Bus> bus);

}  // namespace portio
