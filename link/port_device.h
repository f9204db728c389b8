#pragma once

// The one seam between the module and the port I/O service. The module opens the
// service, sends it synchronous device control requests and closes it again; the
// service (portio/) or a test double sits behind it.
//
// Conversation of one session, as the module holds it:
//   open(kPortDeviceName)                    loads the service
//   IOCTL_PORT_ATTACH  "_Default30"          -> session id (kSessionRefused: refused)
//   IOCTL_PORT_CLAIM   base, register count  -> granted, token
//   IOCTL_PORT_SUBMIT  PortRequest           -> the same request, executed (port_request.h)
//   IOCTL_PORT_RELEASE token
//   close()

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace q480x {

// Device control codes (buffered method, device type 0x22, write access).
inline constexpr std::uint32_t IOCTL_PORT_ATTACH = 0x228198;
inline constexpr std::uint32_t IOCTL_PORT_SUBMIT = 0x228120;
inline constexpr std::uint32_t IOCTL_PORT_CLAIM = 0x228150;
inline constexpr std::uint32_t IOCTL_PORT_RELEASE = 0x228154;

// The device the module opens, and the service it attaches to on it.
inline constexpr std::string_view kPortDeviceName = "DRIVERX.VXD";
inline constexpr std::string_view kPortServiceName = "_Default30";

// IOCTL_PORT_ATTACH: input is the service name without terminator; output is one
// little-endian u32, the session id, or kSessionRefused.
inline constexpr std::uint32_t kAttachOutputSize = 4;
inline constexpr std::uint32_t kSessionRefused = 0xFFFFFFFF;

// IOCTL_PORT_CLAIM: input is eight little-endian u32 words
//   sessionId, 1, 0, base address, register count, 0, 0, 0
// output is 24 bytes: granted (nonzero = yes) at offset 0, token at offset 12.
// The claim counts only when exactly 24 bytes come back and granted is nonzero.
inline constexpr std::uint32_t kClaimInputSize = 32;
inline constexpr std::uint32_t kClaimOutputSize = 24;
inline constexpr std::uint32_t kClaimGrantedOffset = 0;
inline constexpr std::uint32_t kClaimTokenOffset = 12;

// IOCTL_PORT_RELEASE: input is four little-endian u32 words: sessionId, token, 0, 0;
// no output.
inline constexpr std::uint32_t kReleaseInputSize = 16;

// IOCTL_PORT_SUBMIT: input and output are both the whole PortRequest (port_request.h);
// the output receives the request as executed (status, count, values read, data area).

class PortDevice {
 public:
  virtual ~PortDevice() = default;

  // Opens the device by name; false leaves it closed.
  virtual bool open(std::string_view name) = 0;

  // One synchronous device control request. `in` and `out` never overlap (either may be
  // null with a size of 0). False when the request failed; on success `*returned`
  // receives the number of bytes written to `out`.
  virtual bool control(std::uint32_t code, const void* in, std::uint32_t inSize, void* out,
                       std::uint32_t outSize, std::uint32_t* returned) = 0;

  // Closes the device if open.
  virtual void close() = 0;
};

// The port I/O service in force, not yet opened: its bus is chosen in one place
// (portio/bus_choice.h). Null when no service can be made.
std::unique_ptr<PortDevice> openPortService();

// Holds the printer port at `base` for a scan job where the service arbitrates ports
// with other programs (real ports through the kernel): Busy when another program or a
// printer job has it. The virtual scanner's service holds nothing and answers Held.
enum class PortHold { Held, Busy, Missing };
PortHold HoldPrinterPort(std::uint16_t base);
void LetGoPrinterPort(std::uint16_t base);

// Brings the service up on its bus before the printer ports are first claimed, so a
// port the bus holds (the virtual scanner's other program) is held by then.
void preparePortService();

// A front end's choice of the service's bus, before the service is first used (an
// empty name chooses nothing); the name of the bus in force after it.
std::string ChoosePortService(std::string_view name);

}  // namespace q480x
