/*
 * Reads and writes the desk's settings in an INI file in the user's scope through one `QSettings`,
 * each setting under a fixed key. Setting the last folder clears the "closed" mark, and
 * `documentToReopen` combines the two. The recent list is kept newest first, holds at most eight
 * folders, and is pruned of folders that have gone from the disk whenever it is read. A shortcut
 * is written with its default the first time it is asked for, so later runs read whatever the file
 * holds.
 */
#include "desk_config.h"

#include <QFileInfo>

namespace desk {

namespace {

constexpr const char* kName = "pelvane-desk";
constexpr const char* kLastFolder = "lastFolder";
constexpr const char* kLastFolderClosed = "lastFolderClosed";
constexpr const char* kGeometry = "window/geometry";
constexpr const char* kShortcuts = "shortcuts/";
constexpr const char* kRecent = "recentDocuments";
// The most folders the recent list keeps; older entries are dropped.
constexpr int kMostRecent = 8;

}  // namespace

DeskConfig::DeskConfig()
    : settings_(QSettings::IniFormat, QSettings::UserScope, QString::fromLatin1(kName), QString::fromLatin1(kName)) {}

QString DeskConfig::lastFolder() const { return settings_.value(QString::fromLatin1(kLastFolder)).toString(); }

void DeskConfig::setLastFolder(const QString& folder) {
  settings_.setValue(QString::fromLatin1(kLastFolder), folder);
  // Opening a folder clears any earlier File › Close, so the next start reopens this folder.
  settings_.remove(QString::fromLatin1(kLastFolderClosed));
}

void DeskConfig::setLastFolderClosed() { settings_.setValue(QString::fromLatin1(kLastFolderClosed), true); }

QString DeskConfig::documentToReopen() const {
  const QString last = lastFolder();
  // Nothing is reopened when no folder was stored, when it was closed, or when it is no longer a
  // directory.
  if (last.isEmpty() || settings_.value(QString::fromLatin1(kLastFolderClosed), false).toBool() ||
      !QFileInfo(last).isDir())
    return {};
  return last;
}

QStringList DeskConfig::recentDocuments() {
  const QStringList stored = settings_.value(QString::fromLatin1(kRecent)).toStringList();
  QStringList present;
  for (const QString& folder : stored)
    if (QFileInfo(folder).isDir()) present.append(folder);
  // The list is written back only when a folder was dropped, so a plain read leaves the file as it
  // is.
  if (present != stored) settings_.setValue(QString::fromLatin1(kRecent), present);
  return present;
}

void DeskConfig::addRecentDocument(const QString& folder) {
  QStringList recent = settings_.value(QString::fromLatin1(kRecent)).toStringList();
  // Removing first and then prepending moves a repeat to the front instead of listing it twice.
  // For example, adding b to [a, b, c] gives [b, a, c], and `mid` then cuts the list to eight.
  recent.removeAll(folder);
  recent.prepend(folder);
  settings_.setValue(QString::fromLatin1(kRecent), recent.mid(0, kMostRecent));
}

void DeskConfig::forgetRecentDocument(const QString& folder) {
  QStringList recent = settings_.value(QString::fromLatin1(kRecent)).toStringList();
  // Written only when the folder was in the list.
  if (recent.removeAll(folder) > 0) settings_.setValue(QString::fromLatin1(kRecent), recent);
}

QByteArray DeskConfig::windowGeometry() const { return settings_.value(QString::fromLatin1(kGeometry)).toByteArray(); }

void DeskConfig::setWindowGeometry(const QByteArray& geometry) {
  settings_.setValue(QString::fromLatin1(kGeometry), geometry);
}

QKeySequence DeskConfig::shortcut(const QString& action, const QKeySequence& standard) {
  const QString key = QString::fromLatin1(kShortcuts) + action;
  // The first request stores the default as portable text. From then on the stored text wins, even
  // if it was edited by hand.
  if (!settings_.contains(key)) settings_.setValue(key, standard.toString(QKeySequence::PortableText));
  return QKeySequence(settings_.value(key).toString(), QKeySequence::PortableText);
}

}  // namespace desk
