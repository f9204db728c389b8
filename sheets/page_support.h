#pragma once

// What the settings pages share: the redraw requests they send the sheet's preview
// and their context-help tables (control id to topic of the host's help file).

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "sheets/preview_frame.h"
#include "pelvane/pelvane.h"

namespace pelvane {

// The Quillet sheet's pages and the Larkspire sheet's (PB) pages differ in details.
enum class PageStyle { Quillet, Larkspire };

// Hands a redraw request to the sheet's preview; empty when no preview listens.
using RedrawRequest = std::function<void(RedrawKind)>;

struct HelpEntry {
  int controlId;
  std::uint32_t topic;
  bool popup = true;  // a pop-up at the control, else an ordinary help topic
};

// The entry of `controlId` in `table`, if it has help.
std::optional<HelpEntry> findHelp(std::span<const HelpEntry> table, int controlId);

// A name list as the driver writes it: `count` texts one after another, each
// ended by a zero byte, read no further than `size` bytes.
std::vector<std::string> splitNameList(const char* names, std::size_t size, int count);

}  // namespace pelvane
