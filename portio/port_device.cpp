/*
 * Adapts the process's port service to the module's PortDevice interface and to its free
 * functions. Each ServiceDevice owns at most one service handle between open and close, and passes
 * control requests through as byte spans. The free functions look up the process service on each
 * call and answer missing when there is none. The bus's hold answers map one to one onto PortHold.
 */
#include "link/port_device.h"

#include <span>

#include "portio/service.h"

namespace portio {

namespace {

// One open of the service, as the module's PortDevice.
class ServiceDevice final : public q480x::PortDevice {
 public:
  explicit ServiceDevice(Service& service) : service_(service) {}
  ~ServiceDevice() override { close(); }

  bool open(std::string_view name) override {
    // Reopening first drops any earlier handle so none is left behind; a zero handle means the
    // open failed.
    close();
    handle_ = service_.open(name);
    return handle_ != 0;
  }

  bool control(std::uint32_t code, const void* in, std::uint32_t inSize, void* out, std::uint32_t outSize,
               std::uint32_t* returned) override {
    // A null buffer passes only with a zero size, so the spans below never pair a null pointer
    // with a length.
    if ((!in && inSize) || (!out && outSize)) return false;
    std::uint32_t written = 0;
    const bool done = service_.control(handle_, code, {static_cast<const std::uint8_t*>(in), inSize},
                                       {static_cast<std::uint8_t*>(out), outSize}, written);
    // The count written is handed back even when the control call fails.
    if (returned) *returned = written;
    return done;
  }

  void close() override {
    // A zero handle is never passed to the service, so close may be called repeatedly, as the
    // destructor does.
    if (handle_ != 0) service_.close(handle_);
    handle_ = 0;
  }

 private:
  Service& service_;
  Service::Handle handle_ = 0;
};

}  // namespace

}  // namespace portio

namespace q480x {

std::unique_ptr<PortDevice> openPortService() {
  portio::Service* service = portio::processService();
  if (!service) return nullptr;
  return std::make_unique<portio::ServiceDevice>(*service);
}

PortHold HoldPrinterPort(std::uint16_t base) {
  portio::Service* service = portio::processService();
  if (!service) return PortHold::Missing;
  // Each bus answer has its PortHold twin; falling out of the switch means Missing.
  switch (service->holdPort(base)) {
    case portio::Bus::Hold::Held:
      return PortHold::Held;
    case portio::Bus::Hold::Busy:
      return PortHold::Busy;
    case portio::Bus::Hold::Missing:
      break;
  }
  return PortHold::Missing;
}

void LetGoPrinterPort(std::uint16_t base) {
  if (portio::Service* service = portio::processService()) service->letGoPort(base);
}

// Calls processService only for its side effect of bringing the service up before first use.
void preparePortService() { portio::processService(); }

std::string ChoosePortService(std::string_view name) { return portio::choosePortService(name); }

}  // namespace q480x
