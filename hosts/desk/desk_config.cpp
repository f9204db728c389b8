#include "desk_config.h"

namespace desk {

namespace {

constexpr const char* kName = "pelvane-desk";
constexpr const char* kLastFolder = "lastFolder";
constexpr const char* kGeometry = "window/geometry";
constexpr const char* kShortcuts = "shortcuts/";

}  // namespace

DeskConfig::DeskConfig()
    : settings_(QSettings::IniFormat, QSettings::UserScope, QString::fromLatin1(kName), QString::fromLatin1(kName)) {}

QString DeskConfig::lastFolder() const { return settings_.value(QString::fromLatin1(kLastFolder)).toString(); }

void DeskConfig::setLastFolder(const QString& folder) { settings_.setValue(QString::fromLatin1(kLastFolder), folder); }

QByteArray DeskConfig::windowGeometry() const { return settings_.value(QString::fromLatin1(kGeometry)).toByteArray(); }

void DeskConfig::setWindowGeometry(const QByteArray& geometry) {
  settings_.setValue(QString::fromLatin1(kGeometry), geometry);
}

QKeySequence DeskConfig::shortcut(const QString& action, const QKeySequence& standard) {
  const QString key = QString::fromLatin1(kShortcuts) + action;
  if (!settings_.contains(key)) settings_.setValue(key, standard.toString(QKeySequence::PortableText));
  return QKeySequence(settings_.value(key).toString(), QKeySequence::PortableText);
}

}  // namespace desk
