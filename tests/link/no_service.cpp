// Stands in for the port I/O service where it is not built: no service answers.
#include "link/port_device.h"

namespace q480x {

std::unique_ptr<PortDevice> openPortService() { return nullptr; }

}  // namespace q480x
