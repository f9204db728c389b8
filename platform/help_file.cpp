/*
 * Turns plain-text help into a HelpFile of a title and topics. parseHelpFile walks the text line
 * by line, trims each line and skips lines that start with '#'. A "[number] title" line opens a
 * new topic. Each later line is passed to addTextLine, which appends it to that topic's
 * paragraphs, with a paragraphOpen flag shared between the two. readHelpFile loads a whole file
 * and passes it to the parser, and find looks topics up by context.
 */
#include "platform/help_file.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <sstream>

namespace platform {

namespace {

// Help files are a few kilobytes; anything far larger is not one.
constexpr std::uintmax_t kHelpFileLimit = 1 << 20;

std::string_view trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  // For "  ab \r", first is 2 and the last kept index is 3, giving "ab".
  return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// "[number] title": the topic's context and title, or nothing for any other line.
std::optional<HelpTopic> topicHeading(std::string_view line) {
  if (line.empty() || line.front() != '[') return std::nullopt;
  const auto close = line.find(']');
  // A close at index 1 means "[]", which has no number and so stays text.
  if (close == std::string_view::npos || close == 1) return std::nullopt;
  HelpTopic topic;
  const auto digits = line.substr(1, close - 1);
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), topic.context);
  // Trailing non-digits such as "[12a]", a sign, or a number beyond uint32 make the line ordinary
  // text.
  if (error != std::errc{} || end != digits.data() + digits.size()) return std::nullopt;
  topic.title = std::string(trimmed(line.substr(close + 1)));
  return topic;
}

// Adds a line of text to the topic's last paragraph, or starts a new one after a blank line.
void addTextLine(HelpTopic& topic, std::string_view line, bool& paragraphOpen) {
  if (line.empty()) {
    paragraphOpen = false;
    return;
  }
  // paragraphOpen is only true after a push, so back() always has a paragraph to extend. A heading
  // resets the flag.
  if (paragraphOpen)
    topic.paragraphs.back().append(" ").append(line);
  else
    topic.paragraphs.emplace_back(line);
  paragraphOpen = true;
}

}  // namespace

const HelpTopic* HelpFile::find(std::uint32_t context) const {
  // With duplicate contexts, the earliest topic in file order is returned.
  const auto found = std::ranges::find(topics, context, &HelpTopic::context);
  return found == topics.end() ? nullptr : &*found;
}

HelpFile parseHelpFile(std::string_view text) {
  HelpFile file;
  bool paragraphOpen = false;
  while (!text.empty()) {
    const auto end = text.find('\n');
    const std::string_view line = trimmed(text.substr(0, end));
    // A final line without '\n' uses up the rest of the text and ends the loop.
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    if (!line.empty() && line.front() == '#') continue;
    if (auto topic = topicHeading(line)) {
      file.topics.push_back(std::move(*topic));
      paragraphOpen = false;
    } else if (!file.topics.empty()) {
      addTextLine(file.topics.back(), line, paragraphOpen);
    } else if (file.title.empty()) {
      // A blank line leaves the title empty, so the next non-heading line is tried.
      file.title = std::string(line);
    }
  }
  return file;
}

std::optional<HelpFile> readHelpFile(const std::filesystem::path& file) {
  std::error_code error;
  const auto size = std::filesystem::file_size(file, error);
  // Missing or unreadable files fail here, before any read.
  if (error || size > kHelpFileLimit) return std::nullopt;
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  return parseHelpFile(text.str());
}

std::string missingHelpFileText(std::string_view file) {
  return "The help file " + std::string(file) + " cannot be found or read.";
}

std::string missingHelpTopicText(std::string_view file, std::uint32_t context) {
  return "The help file " + std::string(file) + " has no topic " + std::to_string(context) + ".";
}

}  // namespace platform
