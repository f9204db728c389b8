#pragma once

// ScanApp's help call: every help request of the settings windows shows a topic of
// the help file the application object names (the host's, while a host has
// initialised Pelvane).

#include <cstdint>

#include "engine/windows_api.h"
#include "pelvane/pelvane.h"
#include "platform/ui.h"

namespace pelvane {

PELVANE_WINDOWS_API void showHelp(HostWindow window, platform::HelpCommand command, std::uint32_t context);

}  // namespace pelvane
