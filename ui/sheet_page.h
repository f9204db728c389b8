#pragma once

// The interface every page of the two settings sheets implements.
//
// How a page plugs in: a page is a SheetPage subclass. The sheets build their pages
// in ui/sheet_pages.cpp (dalvProPages for the Quillet sheet, pbProPages for the
// Larkspire sheet), in the order of their tabs. The sheet owns the page, puts it on a tab
// titled with title(), and calls the hooks below; a page never reaches the sheet's
// widgets, only the SheetHost it is given.
//
// Settings live in ScanApp's current settings (sheet::currentSettings()), which a
// page edits in place; after a change a page asks the preview to redraw with the
// kind that fits (host().redraw(RedrawKind::...)).

#include <QString>
#include <QWidget>
#include <optional>

#include "sheets/page_support.h"
#include "sheets/preview_frame.h"

namespace pelvane::ui {

// What a page may use of the sheet it sits on.
class SheetHost {
 public:
  virtual ~SheetHost() = default;
  // Asks the preview frame to redraw; see RedrawKind for what each kind renews.
  virtual void redraw(RedrawKind kind) = 0;
  // The index of the page on top (0 for the first tab).
  virtual int activePageIndex() const = 0;
};

// Given to every page when the sheet builds it.
struct PageContext {
  SheetHost* host = nullptr;
  // SCAN_ShowPropertyPage's flag; the Settings page (Quillet) and the Advanced page
  // (Larkspire) enable their image options by it.
  int allowImageOptions = 0;
};

class SheetPage : public QWidget {
  Q_OBJECT

 public:
  SheetPage(const QString& title, const PageContext& context);

  QString title() const { return title_; }

  // The page became active (first showing, tab change), or the settings changed
  // under it (Load, Restore Defaults): fill the controls from the settings.
  virtual void showSettings() {}
  // The page is left, or the sheet applies or saves: store the controls into the
  // settings. Pages that keep nothing but what they write at once do nothing here.
  virtual void storeSettings() {}
  // The preview changed the scan area (drag or paper-size menu) while this page
  // is active.
  virtual void scanAreaChanged() {}
  // The recommendation the page last applied (1..4), 0 for none; the Quillet
  // sheet's end code looks at its first page's answer.
  virtual int chosenPreset() const { return 0; }
  // The help of one of the page's controls (by control id); nothing when the page
  // has none for it, and the sheet answers instead.
  virtual std::optional<HelpEntry> helpTopic(int controlId) const;

 protected:
  SheetHost& host() const { return *context_.host; }
  int allowImageOptions() const { return context_.allowImageOptions; }
  // The page's redraw requests, for a model that asks for them itself.
  RedrawRequest redrawRequest() const {
    return [host = context_.host](RedrawKind kind) { host->redraw(kind); };
  }

 private:
  QString title_;
  PageContext context_;
};

}  // namespace pelvane::ui
