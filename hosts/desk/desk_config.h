#pragma once

// What the desk remembers between runs, in the user's config directory
// ($XDG_CONFIG_HOME/pelvane-desk/pelvane-desk.ini): the window's size and place,
// the last document folder, the documents opened recently and the keyboard
// shortcuts, which a person may edit there.

#include <QByteArray>
#include <QKeySequence>
#include <QSettings>
#include <QString>
#include <QStringList>

namespace desk {

class DeskConfig {
 public:
  DeskConfig();

  // The document folder opened last, where the file dialogs start.
  QString lastFolder() const;
  // Also the document to open again at the next start, until it is closed.
  void setLastFolder(const QString& folder);
  // File › Close closed the last document: the next start opens none.
  void setLastFolderClosed();
  // The document a start without a folder opens: the last one, unless it was
  // closed or is gone from the disk; empty when there is none.
  QString documentToReopen() const;
  // The document folders opened last, the latest first, those gone from the disk
  // left out (and forgotten).
  QStringList recentDocuments();
  // Puts `folder` first among them, keeping a few.
  void addRecentDocument(const QString& folder);
  void forgetRecentDocument(const QString& folder);
  QByteArray windowGeometry() const;
  void setWindowGeometry(const QByteArray& geometry);
  // The shortcut stored for `action`; the default is stored (and answered) when
  // none is, so the file lists every shortcut there is.
  QKeySequence shortcut(const QString& action, const QKeySequence& standard);
  void sync() { settings_.sync(); }

 private:
  QSettings settings_;
};

}  // namespace desk
