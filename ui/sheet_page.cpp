#include "ui/sheet_page.h"

namespace pelvane::ui {

SheetPage::SheetPage(const QString& title, const PageContext& context) : title_(title), context_(context) {}

std::uint32_t SheetPage::helpTopic(int) const { return 0; }

}  // namespace pelvane::ui
