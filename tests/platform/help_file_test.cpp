/*
 * Tests the help file parser and reader. parseHelpFile turns text into a title plus topics keyed
 * by a numeric context; find looks a topic up by context and returns nullptr when none matches;
 * readHelpFile parses a file from disk and yields nothing when the file is missing. The last test
 * checks that the installed help file of each host has a titled topic with text for every context
 * that host asks for.
 */
#include "platform/help_file.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <vector>

#include "platform/paths.h"
#include "platform/support.h"

namespace {

using platform::HelpFile;
using platform::parseHelpFile;

// Worked trace: lines starting with '#' are skipped, even inside a topic and even with CRLF
// endings. The first text line before any topic becomes the title. "[17003] OK " gives context
// 17003 and the trimmed title "OK". Adjacent lines join with one space, the leading spaces
// dropped, and a blank line starts a new paragraph. "[19053]Preview length" is a header even
// without a space. Brackets holding non-digits or nothing are ordinary text and join into one
// paragraph.
TEST(HelpFile, TopicsTitlesAndParagraphs) {
  const HelpFile help = parseHelpFile(
      "# comment\r\n"
      "\n"
      "Scanner Help\n"
      "[17003] OK \n"
      "Keeps the settings\n"
      "  and closes.\n"
      "\n"
      "# a comment inside a topic\n"
      "Second paragraph.\n"
      "[19053]Preview length\n"
      "[x] not a topic\n"
      "[12a] nor this\n"
      "[] nor this");
  EXPECT_EQ(help.title, "Scanner Help");
  ASSERT_EQ(help.topics.size(), 2u);
  EXPECT_EQ(help.topics[0].context, 17003u);
  EXPECT_EQ(help.topics[0].title, "OK");
  EXPECT_EQ(help.topics[0].paragraphs, (std::vector<std::string>{"Keeps the settings and closes.", "Second paragraph."}));
  EXPECT_EQ(help.topics[1].title, "Preview length");
  EXPECT_EQ(help.topics[1].paragraphs, (std::vector<std::string>{"[x] not a topic [12a] nor this [] nor this"}));
  ASSERT_NE(help.find(19053), nullptr);
  EXPECT_EQ(help.find(19053)->context, 19053u);
  EXPECT_EQ(help.find(1), nullptr);
}

// 99999999999 is larger than any 32-bit context, so its line is not a header; it stays text of
// topic 1.
TEST(HelpFile, NumberTooLargeIsText) {
  const HelpFile help = parseHelpFile("[1] A\n[99999999999] B\n");
  ASSERT_EQ(help.topics.size(), 1u);
  EXPECT_EQ(help.topics[0].paragraphs, (std::vector<std::string>{"[99999999999] B"}));
}

// Both message texts repeat the path or name exactly as given, with the topic number in decimal.
// After the file is written, reading succeeds and topic 5's first paragraph is "Text.".
TEST(HelpFile, MissingFileOrTopicIsToldByName) {
  platform::test::TemporaryDir dir;
  EXPECT_FALSE(platform::readHelpFile(dir / "Quillet.hlp"));
  EXPECT_EQ(platform::missingHelpFileText("/x/Quillet.hlp"), "The help file /x/Quillet.hlp cannot be found or read.");
  EXPECT_EQ(platform::missingHelpTopicText("Quillet.hlp", 42), "The help file Quillet.hlp has no topic 42.");
  std::ofstream(dir / "Quillet.hlp") << "T\n[5] Five\nText.\n";
  const auto help = platform::readHelpFile(dir / "Quillet.hlp");
  ASSERT_TRUE(help);
  EXPECT_EQ(help->find(5)->paragraphs.front(), "Text.");
}

// The context numbers the settings windows of each host ask for; every one needs a
// topic with some text in the help file installed beside the library.
struct HostHelp {
  // Looked up in platform::dataDirectory().
  const char* file;
  // Host-specific contexts, appended after the shared kSheetContexts.
  std::vector<std::uint32_t> contexts;
};

// Contexts asked for by the settings windows of both hosts; each host is checked against these
// plus its own.
const std::vector<std::uint32_t> kSheetContexts = {17003, 17002, 19054, 19055, 19053, 17071, 17050,
                                                   19057, 16092, 16094, 16093, 16090, 19060, 19062};

TEST(HelpFile, EveryContextOfEachHostHasATopic) {
  const std::vector<HostHelp> hosts = {
      {"Quillet.hlp",
       {19068, 19069, 19067,                                                        // sheet buttons
        19065, 19066, 17052, 17053, 17058, 17057, 17055, 17056, 78010, 17051,       // Settings page
        17073, 17075, 17076, 17078, 17079, 17077, 19063, 78011, 19056, 17074,       // Filters page
        17065, 17061, 17066, 17062, 17063, 17068, 17069, 17067,                     // Hardware page
        78012, 17054, 78013, 19064, 78014}},                                        // Advanced Settings
      {"Larkspir.hlp",
       {17067, 16091,                                                               // sheet buttons
        17051, 17052, 17053, 17055, 17054, 17056,                                   // Setup page
        17097, 17098, 17095, 98363, 17094, 17091,                                   // Advanced page
        17073, 17075, 17076, 17078, 17079, 17077, 17071, 17072,                     // Tools page
        17064, 17061, 17060, 17062, 17063, 17066}},                                 // Hardware page
  };
  // An ASSERT inside these loops ends the whole test at the first missing file or topic, so later
  // hosts go unchecked until it is resolved.
  for (const HostHelp& host : hosts) {
    const auto help = platform::readHelpFile(platform::dataDirectory() / host.file);
    ASSERT_TRUE(help) << host.file;
    EXPECT_FALSE(help->title.empty()) << host.file;
    std::vector<std::uint32_t> contexts = kSheetContexts;
    contexts.insert(contexts.end(), host.contexts.begin(), host.contexts.end());
    for (const std::uint32_t context : contexts) {
      const platform::HelpTopic* topic = help->find(context);
      ASSERT_NE(topic, nullptr) << host.file << " topic " << context;
      EXPECT_FALSE(topic->title.empty()) << host.file << " topic " << context;
      EXPECT_FALSE(topic->paragraphs.empty()) << host.file << " topic " << context;
    }
  }
}

}  // namespace
