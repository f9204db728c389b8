/*
 * Stores a page's title and context. By default a page offers no help of its own, so the sheet's
 * table answers.
 */
#include "ui/sheet_page.h"

namespace pelvane::ui {

SheetPage::SheetPage(const QString& title, const PageContext& context) : title_(title), context_(context) {}

std::optional<HelpEntry> SheetPage::helpTopic(int) const { return std::nullopt; }

}  // namespace pelvane::ui
