// Where each sheet's pages are built, in the order of their tabs.

#include "ui/sheet_pages.h"

#include "ui/filter.h"
#include "ui/hardware.h"
#include "ui/params.h"
#include "ui/pb_advanced.h"
#include "ui/pb_params.h"

namespace pelvane::ui {

SheetPages dalvProPages(const PageContext& context) {
  return {
      new Params(context),
      new Filter(context),
      new Hardware(context),
  };
}

SheetPages pbProPages(const PageContext& context) {
  return {
      new PBParams(context),
      new PBAdvanced(context),
      new PBFilter(context),
      new PBHardware(context),
  };
}

}  // namespace pelvane::ui
