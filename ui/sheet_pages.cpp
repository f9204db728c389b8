// Where each sheet's pages are built: a page replaces its placeholder here.

#include "ui/sheet_pages.h"

#include "ui/pb_advanced.h"
#include "ui/pb_params.h"

namespace pelvane::ui {

SheetPages dalvProPages(const PageContext& context) {
  return {
      new PlaceholderPage(QStringLiteral("Settings"), context),
      new PlaceholderPage(QStringLiteral("Filters"), context),
      new PlaceholderPage(QStringLiteral("Hardware"), context),
  };
}

SheetPages pbProPages(const PageContext& context) {
  return {
      new PBParams(context),
      new PBAdvanced(context),
      new PlaceholderPage(QStringLiteral("Tools"), context),
      new PlaceholderPage(QStringLiteral("Hardware"), context),
  };
}

}  // namespace pelvane::ui
