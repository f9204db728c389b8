#pragma once

// The help file format that stands in for the hosts' WinHelp files: plain text,
// one topic per context number.
//
//   # a comment
//   Quillet Scanner Help            <- the first other line: the file's title
//   [17003] OK                      <- a topic: context number and title
//   Keeps the settings ...          <- its text, up to the next topic; blank
//                                      lines separate paragraphs
//
// Every UI reads it through here, so a missing file or topic is reported the same
// way by the help window, the pop-up and the console.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/export.h"

namespace platform {

struct HelpTopic {
  std::uint32_t context = 0;
  std::string title;
  std::vector<std::string> paragraphs;
};

struct PLATFORM_API HelpFile {
  std::string title;
  std::vector<HelpTopic> topics;  // in file order

  const HelpTopic* find(std::uint32_t context) const;
};

// Parses help text; lines that start like a topic but carry no number are text.
PLATFORM_API HelpFile parseHelpFile(std::string_view text);

// Reads and parses a help file; nothing when it cannot be read.
PLATFORM_API std::optional<HelpFile> readHelpFile(const std::filesystem::path& file);

// What a user is told when help cannot be shown.
PLATFORM_API std::string missingHelpFileText(std::string_view file);
PLATFORM_API std::string missingHelpTopicText(std::string_view file, std::uint32_t context);

}  // namespace platform
