// SCAN_ScanInit and SCAN_ScanExit: the initialisation lifecycle a host drives.

#include <algorithm>
#include <array>
#include <string>
#include <string_view>

#include "engine/binding.h"
#include "engine/host_boundary.h"
#include "engine/scanner.h"
#include "pelvane/pelvane.h"
#include "platform/ui.h"
#include "platform/text.h"

namespace {

using pelvane::ScanApp;

constexpr std::string_view kUnknownHost = "coding error #9606170908";
constexpr std::string_view kNoDriverMessage = "no driver";

struct HostFiles {
  std::string_view hostName;
  std::string_view helpFile;
};

constexpr std::array<HostFiles, 2> kHosts{{
    {"Larkspire", "Larkspir.hlp"},
    {"Quillet", "Quillet.hlp"},
}};

// The host's help file name; empty, after a coding-error box, for a host not known.
std::string_view helpFileOf(std::string_view hostName) {
  for (const HostFiles& host : kHosts) {
    if (platform::equalIgnoringCase(host.hostName, hostName)) return host.helpFile;
  }
  pelvane::showCodingError(kUnknownHost);
  return {};
}

// Everything up to and including the last separator.
std::string directoryPart(std::string_view path) {
  const auto separator = path.find_last_of("/\\");
  return std::string(separator == std::string_view::npos ? std::string_view{} : path.substr(0, separator + 1));
}

// The help file name with its extension's three letters overwritten by "INI".
std::string profileNameOf(std::string_view helpFile) {
  std::string name(helpFile);
  if (name.size() >= 3) name.replace(name.size() - 3, 3, "INI");
  return name;
}

void putHostFilesInForce(ScanApp& app, std::string_view helpFile) {
  app.helpFilePath = directoryPart(app.application.helpFilePath) + std::string(helpFile);
  app.savedHelpFilePath = app.application.helpFilePath;
  app.application.helpFilePath = app.helpFilePath;
  app.profileFileName = profileNameOf(helpFile);
  app.savedProfileName = app.application.profileName;
  app.application.profileName = app.profileFileName;
}

}  // namespace

int SCAN_ScanInit(const char* hostName) {
  ScanApp& app = pelvane::theApp();
  if (++app.initCount > 1) return 1;

  return pelvane::nothingEscapes(0, [&] {
    app.hostName = hostName ? hostName : "";
    putHostFilesInForce(app, helpFileOf(app.hostName));

    platform::Profile profile = app.profile();
    app.driverModule = pelvane::LoadDriver(profile);
    if (!app.driverModule) {
      platform::showMessage(kNoDriverMessage, pelvane::kMessageCaption);
      return 0;
    }
    app.driver = pelvane::BindDriverEntries(app.driverModule);
    app.LoadSettings(0);
    return 1;
  });
}

void SCAN_ScanExit() {
  ScanApp& app = pelvane::theApp();
  // Settings that cannot be saved never keep the module from being released.
  pelvane::nothingEscapes([&] { app.SaveSettings(); });
  --app.initCount;
  if (app.initCount < 1) {
    app.settingsLoaded = false;
    if (app.driverModule) {
      app.driverModule.release();
      app.driver = {};
    }
  }
  pelvane::nothingEscapes([&] {
    app.application.helpFilePath = app.savedHelpFilePath;
    app.application.profileName = app.savedProfileName;
  });
}
