#pragma once

// The pages of each sheet, in the order of their tabs.

#include <vector>

#include "ui/sheet_page.h"

namespace pelvane::ui {

using SheetPages = std::vector<SheetPage*>;  // owned by the sheet once added

// Settings, Filters, Hardware.
SheetPages dalvProPages(const PageContext& context);
// Setup, Advanced, Tools, Hardware.
SheetPages pbProPages(const PageContext& context);

}  // namespace pelvane::ui
