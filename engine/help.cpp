/*
 * Forwards a help request to the UI with the help file path the application object holds.
 */
#include "engine/help.h"

#include "engine/scanner.h"

namespace pelvane {

void showHelp(HostWindow window, platform::HelpCommand command, std::uint32_t context) {
  platform::ui().showHelp(window, theApp().application.helpFilePath, command, context);
}

}  // namespace pelvane
