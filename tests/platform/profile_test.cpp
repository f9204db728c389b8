/*
 * Tests Profile, which reads and edits an INI-style file of sections and name=value entries, along
 * with the set writer and the line parser beside it. Each fixture test writes a text into one
 * scratch file, wraps it in a Profile, and then checks either what the reads return or the exact
 * bytes left in the file after a change. The table-driven cases stream their name into every
 * failure, so one loop covers many inputs. Later tests fork child processes to check four things:
 * a dropped privilege makes the write fail, two concurrent writers lose nothing, a killed set
 * writer leaves no mix, and replacements keep the file's mode and its links.
 */
#include "platform/profile.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <csignal>
#include <functional>

#include <gtest/gtest.h>

#include "platform/profile_set.h"
#include "support.h"

namespace platform {
namespace {

using test::readFile;
using test::TemporaryDir;
using test::writeFile;

class ProfileTest : public ::testing::Test {
 protected:
  // Every fixture test uses this one path, so each loop case's profileWith overwrites the text the
  // previous case left.
  std::filesystem::path file() const { return dir_ / "Quillet.INI"; }
  // The text is written before the Profile is built, so each case sees exactly the bytes it lists.
  Profile profileWith(const std::string& text) {
    writeFile(file(), text);
    return Profile(file());
  }

  TemporaryDir dir_;
};

struct ReadCase {
  const char* name;
  const char* text;
  const char* section;
  const char* key;
  // nullopt means the key must read as absent, and the three-argument read must then give back its
  // fallback.
  std::optional<std::string> expected;
};

// A shared text with a comment line, a value with a trailing space, and a section name that
// contains a space.
constexpr const char* kTypical = "; comment\n[Drivers]\nDriver00 = q480x.dll \n[Scan Settings]\nname=x\n";

// The cases pin these rules: section and key names match regardless of case, and names and values
// are trimmed of spaces and tabs. The first of duplicate keys or sections wins, and lines outside
// a section, lines without '=', and lines with nothing before '=' are skipped. For example,
// "[broken" opens no section, so k=v still belongs to S. Only the first [S] is searched, so j in
// the second [s] reads as absent.
const ReadCase kReadCases[] = {
    {"exact", kTypical, "Drivers", "Driver00", "q480x.dll"},
    {"section and key ignore case", kTypical, "dRIVERS", "driver00", "q480x.dll"},
    {"value and key trimmed", "[S]\n \t key \t=\t  a b \t\n", "S", "key", "a b"},
    {"empty value is a value", "[S]\nkey=\n", "S", "key", ""},
    {"missing key", kTypical, "Drivers", "Driver01", std::nullopt},
    {"missing section", kTypical, "Other", "name", std::nullopt},
    {"key of another section", kTypical, "Scan Settings", "Driver00", std::nullopt},
    {"duplicate key: first wins", "[S]\nk=1\nK=2\n", "S", "k", "1"},
    {"duplicate section: first wins", "[S]\nk=1\n[s]\nk=2\nj=3\n", "S", "j", std::nullopt},
    {"garbage lines skipped", "junk\n[S]\nno equals sign\n=nokey\n[broken\nk=v\n", "S", "k", "v"},
    {"entry before any section", "k=v\n[S]\n", "S", "k", std::nullopt},
    {"comment is no entry", "[S]\n;k=v\n", "S", ";k", std::nullopt},
    {"CRLF line ends", "[S]\r\nk=v\r\n", "S", "k", "v"},
    {"no last line end", "[S]\nk=v", "S", "k", "v"},
    {"byte order mark", "\xEF\xBB\xBF[S]\nk=v\n", "S", "k", "v"},
    {"section header trimmed", "  [ S ]  \nk=v\n", "S", "k", "v"},
    {"empty file", "", "S", "k", std::nullopt},
};

TEST_F(ProfileTest, ReadsFollowPrivateProfileRules) {
  for (const ReadCase& c : kReadCases) {
    Profile profile = profileWith(c.text);
    EXPECT_EQ(profile.readString(c.section, c.key), c.expected) << c.name;
    // The fallback form must keep an empty value as "" and substitute "fallback" only for an
    // absent key.
    EXPECT_EQ(profile.readString(c.section, c.key, "fallback"), c.expected.value_or("fallback")) << c.name;
  }
}

TEST_F(ProfileTest, MissingFileReadsAsEmpty) {
  Profile profile(dir_ / "absent.ini");
  EXPECT_EQ(profile.readString("S", "k"), std::nullopt);
  // An absent file acts as one with no sections: reads give the default and keys gives an empty
  // list.
  EXPECT_EQ(profile.readInt("S", "k", 7), 7);
  EXPECT_TRUE(profile.keys("S").empty());
}

TEST_F(ProfileTest, IntegerReadsTakeALeadingSignedDecimal) {
  // An integer read skips leading spaces, takes an optional sign and decimal digits, stops at the
  // first other character and clamps to the int range. A value with no digits gives the default.
  // For example, "  -17abc" gives -17, and "0x10" gives 0 because reading stops at 'x'.
  // "99999999999" gives INT_MAX, and "- 5" gives the default 99 because a space follows the sign.
  const struct {
    const char* value;
    int expected;
  } cases[] = {
      {"42", 42},         {"  -17abc", -17},  {"+5", 5},           {"0x10", 0},
      {"70000", 70000},   {"-32769", -32769}, {"99999999999", INT_MAX}, {"-99999999999", INT_MIN},
      {"abc", 99},        {"", 99},           {"- 5", 99},         {"+", 99},
  };
  for (const auto& c : cases) {
    Profile profile = profileWith(std::string("[S]\nk=") + c.value + "\n");
    EXPECT_EQ(profile.readInt("S", "k", 99), c.expected) << c.value;
  }
  // The file still holds the last loop case's text, so the key is absent and the caller's -3 comes
  // back.
  EXPECT_EQ(Profile(file()).readInt("S", "absent", -3), -3);
}

TEST_F(ProfileTest, SnapshotAnswersFromItsOneReadingOfTheFile) {
  Profile profile = profileWith("[S]\nk=1\n[T]\nj=2\n");
  // The snapshot is taken before the write and delete, and it must keep answering with the
  // contents as they stood then, case-insensitively.
  const ProfileSnapshot before = profile.snapshot();
  ASSERT_TRUE(profile.writeInt("S", "k", 5));
  ASSERT_TRUE(profile.deleteSection("T"));
  EXPECT_EQ(before.readInt("s", "K", 0), 1);
  EXPECT_EQ(before.keys("T"), std::vector<std::string>{"j"});

  const ProfileSnapshot after = profile.snapshot();
  EXPECT_EQ(after.readInt("S", "k", 0), 5);
  EXPECT_TRUE(after.keys("T").empty());
  // A default-built snapshot has no sections, so every read gives the fallback.
  EXPECT_EQ(ProfileSnapshot().readString("S", "k", "none"), "none");
}

TEST_F(ProfileTest, KeysInFileOrder) {
  // keys returns duplicate and differently cased names in file order, skips the comment and the
  // junk line, and matches section A when asked for "a".
  Profile profile = profileWith("[A]\nb=1\n; c=2\nA=3\njunk\nb=4\n[B]\nz=1\n");
  EXPECT_EQ(profile.keys("a"), (std::vector<std::string>{"b", "A", "b"}));
}

struct WriteCase {
  const char* name;
  const char* before;
  std::function<bool(Profile&)> change;
  const char* after;
};

// The expected texts show the writing rules. A replaced line becomes name=value, keeps the key's
// spelling from the file and drops its padding and trailing text. A new key goes after its
// section's last entry, ahead of trailing comments and blank lines. A new section is appended
// after a supplied final line end. The file's CRLF endings and leading byte order mark are kept.
// Deleting removes only the first matching key, or a section's header and every line up to the
// next header, comments included. Deleting what is absent still returns true and leaves the bytes
// untouched.
const WriteCase kWriteCases[] = {
    {"replace keeps everything else and the key's spelling",
     "; top\n[A]\nx=1\n[Drivers]\n  Driver00 = old.dll ; note\ngarbage\n\n[C]\n",
     [](Profile& p) { return p.writeString("drivers", "DRIVER00", "q480x.dll"); },
     "; top\n[A]\nx=1\n[Drivers]\nDriver00=q480x.dll\ngarbage\n\n[C]\n"},
    {"new key after the section's last entry",
     "[A]\nx=1\n; trailing comment\n\n[B]\n",
     [](Profile& p) { return p.writeString("A", "y", "2"); },
     "[A]\nx=1\ny=2\n; trailing comment\n\n[B]\n"},
    {"new key in a section without entries",
     "[A]\n[B]\nz=1\n",
     [](Profile& p) { return p.writeInt("A", "y", -2); },
     "[A]\ny=-2\n[B]\nz=1\n"},
    {"new section at the end, missing last line end supplied",
     "[A]\nx=1",
     [](Profile& p) { return p.writeString("C", "k", "v"); },
     "[A]\nx=1\n[C]\nk=v\n"},
    {"CRLF kept", "[A]\r\nx=1\r\n",
     [](Profile& p) { return p.writeString("A", "y", "2"); },
     "[A]\r\nx=1\r\ny=2\r\n"},
    {"empty file", "",
     [](Profile& p) { return p.writeString("S", "k", "v"); },
     "[S]\nk=v\n"},
    {"duplicate key: the first is written", "[A]\nk=1\nk=2\n",
     [](Profile& p) { return p.writeString("A", "k", "3"); },
     "[A]\nk=3\nk=2\n"},
    {"delete key: only the first of duplicates", "[A]\nx=1\nX=2\ny=3\n[B]\nx=4\n",
     [](Profile& p) { return p.deleteKey("a", "x"); },
     "[A]\nX=2\ny=3\n[B]\nx=4\n"},
    {"delete section with its lines", "; top\n[A]\nx=1\n[b]\ny=2\n; about C\n[C]\nz=3\n",
     [](Profile& p) { return p.deleteSection("B"); },
     "; top\n[A]\nx=1\n[C]\nz=3\n"},
    {"deleting what is not there changes nothing", "[A]\r\nx=1",
     [](Profile& p) { return p.deleteKey("A", "y") && p.deleteKey("Z", "x") && p.deleteSection("Z"); },
     "[A]\r\nx=1"},
    {"byte order mark kept", "\xEF\xBB\xBF[A]\nx=1\n",
     [](Profile& p) { return p.writeString("A", "x", "2"); },
     "\xEF\xBB\xBF[A]\nx=2\n"},
};

TEST_F(ProfileTest, WritesKeepTheRestOfTheFile) {
  for (const WriteCase& c : kWriteCases) {
    Profile profile = profileWith(c.before);
    EXPECT_TRUE(c.change(profile)) << c.name;
    EXPECT_EQ(readFile(file()), c.after) << c.name;
  }
}

TEST_F(ProfileTest, WriteReadsBack) {
  Profile profile(file());
  ASSERT_TRUE(profile.writeInt("Set", "resolution", 300));
  ASSERT_TRUE(profile.writeString("Set", "name", "  padded  "));
  EXPECT_EQ(profile.readInt("set", "RESOLUTION", 0), 300);
  // The padded value is written as given, but reads trim it, so it comes back as "padded".
  EXPECT_EQ(profile.readString("Set", "name"), "padded");
}

TEST_F(ProfileTest, ValuesThatWouldBreakTheFileAreRefused) {
  Profile profile = profileWith("[A]\nx=1\n");
  // Each refused write would change how the file parses: a line break in a value, '=' in a key,
  // ']' in a section name, or an empty key. The file must stay byte for byte as it was.
  EXPECT_FALSE(profile.writeString("A", "x", "1\n[Drivers]\nDriver00=evil.dll"));
  EXPECT_FALSE(profile.writeString("A", "x=y", "1"));
  EXPECT_FALSE(profile.writeString("A]", "x", "1"));
  EXPECT_FALSE(profile.writeString("A", "", "1"));
  EXPECT_EQ(readFile(file()), "[A]\nx=1\n");
}

TEST_F(ProfileTest, WriteCreatesTheFileAndItsDirectory) {
  // The missing parent directories are created by the first write.
  Profile profile(dir_ / "new" / "system" / "Larkspir.INI");
  ASSERT_TRUE(profile.writeString("Drivers", "Driver00", "q480x.dll"));
  EXPECT_EQ(readFile(profile.file()), "[Drivers]\nDriver00=q480x.dll\n");
}

TEST_F(ProfileTest, ReplaceIsWholeAndLeavesNoTemporary) {
  Profile profile = profileWith("[A]\nx=1\n");
  ::chmod(file().c_str(), 0600);
  ASSERT_TRUE(profile.writeString("A", "y", "2"));
  EXPECT_EQ(readFile(file()), "[A]\nx=1\ny=2\n");
  struct stat info {};
  ASSERT_EQ(::stat(file().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  int entries = 0;
  // Exactly one entry left in the directory shows that no temporary survives the write.
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir_.path())) ++entries;
  EXPECT_EQ(entries, 1);
}

TEST_F(ProfileTest, WriteThroughALinkReplacesTheLinkedFile) {
  writeFile(dir_ / "real.ini", "[A]\nx=1\n");
  // The link is relative, so it resolves to real.ini in the same directory.
  std::filesystem::create_symlink("real.ini", file());
  ASSERT_TRUE(Profile(file()).writeString("A", "x", "2"));
  // The link must stay a link, and the new contents must land in the file it names.
  EXPECT_TRUE(std::filesystem::is_symlink(file()));
  EXPECT_EQ(readFile(dir_ / "real.ini"), "[A]\nx=2\n");
}

// The write runs in a child without the right to write the directory (root
// drops to nobody there, because root may write anywhere).
TEST_F(ProfileTest, FailedWriteLeavesTheOldFile) {
  const std::filesystem::path locked = dir_ / "locked";
  std::filesystem::create_directory(locked);
  const std::filesystem::path inLocked = locked / "p.ini";
  writeFile(inLocked, "[A]\nx=1\n");
  ::chmod(inLocked.c_str(), 0644);
  ::chmod(locked.c_str(), 0555);
  ::chmod(dir_.path().c_str(), 0755);

  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Exit status 2 marks a failed privilege drop, apart from the 0 and 1 that report the write.
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(2);
    Profile profile(inLocked);
    ::_exit(profile.writeString("A", "x", "2") ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  // The child exits 0 only when writeString reported failure.
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the write into a read-only directory reported success";
  EXPECT_EQ(readFile(inLocked), "[A]\nx=1\n");
  int entries = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(locked)) ++entries;
  // Only p.ini remains in locked, so the failed write left no temporary.
  EXPECT_EQ(entries, 1);
}

// Builds entries named Key0 to Key<keys-1>, all carrying the same value.
std::vector<ProfileEntry> setOf(int keys, const std::string& value) {
  std::vector<ProfileEntry> entries;
  for (int k = 0; k < keys; ++k) entries.push_back({"Key" + std::to_string(k), value});
  return entries;
}

TEST_F(ProfileTest, ASetIsWrittenAsTheSingleWritesWouldWriteIt) {
  const std::string start = "; kept\n[Set]\nKey3=old\n[Other]\na=1\n";
  Profile one = profileWith(start);
  // Key3 already exists and is replaced in place; the other four are appended to [Set] in order.
  for (const auto& [key, value] : setOf(5, "v")) ASSERT_TRUE(one.writeString("Set", key, value));
  const std::string oneByOne = readFile(file());
  Profile together = profileWith(start);
  ASSERT_TRUE(writeProfileSet(together, "Set", setOf(5, "v")));
  // Writing the set in one call must give the same bytes as the five single writes.
  EXPECT_EQ(readFile(file()), oneByOne);
  // One refused name refuses the whole set.
  auto broken = setOf(3, "w");
  broken.emplace_back("bad=key", "w");
  // The added name contains '=', so the whole set is refused and the file keeps the bytes of the
  // earlier set.
  EXPECT_FALSE(writeProfileSet(together, "Set", broken));
  EXPECT_EQ(readFile(file()), oneByOne);
}

// Runs `body` in a child process; gives its id.
template <typename Body>
pid_t startChild(Body body) {
  // The child runs the body and leaves with _exit, so it never returns into the test framework;
  // the parent gets the child's id.
  const pid_t pid = ::fork();
  if (pid == 0) {
    body();
    ::_exit(0);
  }
  return pid;
}

TEST_F(ProfileTest, WritersInTwoProcessesAtOnceLoseNothing) {
  // The file exists and is empty before either writer starts.
  writeFile(file(), "");
  const auto writer = [&](const std::string& section) {
    return startChild([&] {
      Profile profile(file());
      // The return values are ignored here; the key counts afterwards are the check.
      for (const auto& [key, value] : setOf(40, section)) profile.writeString(section, key, value);
    });
  };
  const pid_t first = writer("First");
  const pid_t second = writer("Second");
  ::waitpid(first, nullptr, 0);
  ::waitpid(second, nullptr, 0);
  const Profile profile(file());
  // Forty keys in each section show that neither writer's rewrite dropped the other's entries.
  EXPECT_EQ(profile.keys("First").size(), 40u);
  EXPECT_EQ(profile.keys("Second").size(), 40u);
}

// A writer killed at any moment leaves the old set or the new one, never a mix.
TEST_F(ProfileTest, AKilledSetWriteLeavesTheOldSetOrTheNewOne) {
  Profile profile = profileWith("[Other]\nkept=1\n");
  ASSERT_TRUE(writeProfileSet(profile, "Set", setOf(42, "0")));
  // The kill delay grows from 200 to 6050 microseconds in steps of 150, so the kills land at
  // different points of a set write.
  for (int delay = 0; delay < 40; ++delay) {
    const pid_t writer = startChild([&] {
      // The child writes the 42 keys over and over, with the value switching between "1" and "0"
      // each round, until it is killed.
      for (int round = 1;; ++round) writeProfileSet(profile, "Set", setOf(42, std::to_string(round % 2)));
    });
    ::usleep(static_cast<useconds_t>(200 + 150 * delay));
    ::kill(writer, SIGKILL);
    ::waitpid(writer, nullptr, 0);
    const std::string value = profile.readString("Set", "Key0", "?");
    // Every key must match Key0, which means the set is wholly old or wholly new.
    for (const auto& [key, unused] : setOf(42, "")) EXPECT_EQ(profile.readString("Set", key, "?"), value) << key;
    // The other section must survive every interrupted rewrite.
    EXPECT_EQ(profile.readString("Other", "kept", "?"), "1");
  }
}

TEST(ParseProfile, KeepsEachLineAsRead) {
  // Expected lines: "[A] ; c" is a Section named A despite the text after ']'. " k = v " is an
  // Entry that keeps its raw text without the CR but has a trimmed name and value. junk is Other,
  // the empty line stays, and the unterminated "last" is the fifth line.
  const auto lines = parseProfile("[A] ; c\r\n k = v \r\njunk\n\nlast");
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0].kind, ProfileLine::Kind::Section);
  EXPECT_EQ(lines[0].name, "A");
  EXPECT_EQ(lines[1].kind, ProfileLine::Kind::Entry);
  EXPECT_EQ(lines[1].text, " k = v ");
  EXPECT_EQ(lines[1].name, "k");
  EXPECT_EQ(lines[1].value, "v");
  EXPECT_EQ(lines[2].kind, ProfileLine::Kind::Other);
  EXPECT_EQ(lines[3].text, "");
  EXPECT_EQ(lines[4].text, "last");
}

}  // namespace
}  // namespace platform
