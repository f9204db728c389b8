#include "ui/sheet_page.h"

namespace pelvane::ui {

SheetPage::SheetPage(const QString& title, const PageContext& context) : title_(title), context_(context) {}

std::uint32_t SheetPage::helpTopic(int) const { return 0; }

std::uint32_t SheetPage::topicIn(std::span<const HelpEntry> table, int controlId) {
  const std::optional<HelpEntry> entry = findHelp(table, controlId);
  return entry ? entry->topic : 0;
}

}  // namespace pelvane::ui
