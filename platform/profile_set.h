#pragma once

// Writing several keys of a profile section as one: a reader of the profile sees
// all of them or none, and a writer killed at any moment leaves the old values
// or the new ones. Like every profile write it reads, changes and replaces the
// file under a lock that other processes writing the profile respect, so
// concurrent writers lose nothing.

#include <span>
#include <string>
#include <string_view>

#include "platform/export.h"
#include "platform/profile.h"

namespace platform {

struct ProfileEntry {
  std::string key;
  std::string value;
};

// Sets each key in turn as Profile::writeString would, in one replacement of the
// file. False, the file unchanged, when a name or value is refused or the file
// could not be replaced.
PLATFORM_API bool writeProfileSet(const Profile& profile, std::string_view section, std::span<const ProfileEntry> entries);

}  // namespace platform
