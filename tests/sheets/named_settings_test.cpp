/*
 * Checks the named settings kept in the host profile: the comma-separated name list in SetList of
 * [Scan Settings], the Current Setting pointer beside it, and one "<name>_SET" section per name.
 * parseSetList and formatSetList convert the list text, and hasForbiddenCharacter screens names.
 * SaveSettingsAsModel adds, reuses and deletes names, returning warnings on refusal, while
 * LoadSettingsModel lists the names for a choice. The last tests run the load command and the end
 * of Save As against a loaded driver; a load is skipped when the pointer cannot be written, and
 * the pointer is gone afterwards.
 */
#include "sheets/named_settings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/settings.h"
#include "engine_fixture.h"

namespace {

using Names = std::vector<std::string>;

TEST(NamedSettingsText, SetListIsSplitTrimmedAndWrittenWithACommaAfterEachName) {
  struct Case {
    const char* value;
    Names names;
  };
  // Splitting on commas trims each name and drops empty ones, so a trailing comma or ",,," adds
  // nothing.
  const std::vector<Case> cases = {
      {"", {}},
      {"Letters,Photos,", {"Letters", "Photos"}},
      {"A,,B,", {"A", "B"}},
      {"  A b , ,C", {"A b", "C"}},
      {",,,", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(pelvane::parseSetList(c.value), c.names) << c.value;
  // Empty names are skipped and each kept name is followed by a comma; an empty list gives the
  // empty string.
  EXPECT_EQ(pelvane::formatSetList({"Letters", "", "Photos"}), "Letters,Photos,");
  EXPECT_EQ(pelvane::formatSetList({}), "");
}

TEST(NamedSettingsText, ForbiddenCharacters) {
  // Each character is placed between two letters, so it is refused inside a name, not only at its
  // ends; tab, newline and DEL are refused too.
  for (const char c : std::string("\\/:*?\"<>|,;'~[]=\t\n\x7f"))
    EXPECT_TRUE(pelvane::hasForbiddenCharacter(std::string("a") + c + "b")) << int(c);
  // Non-ASCII letters, digits, spaces, dots, dashes, underscores and parentheses are allowed.
  for (const char* name : {"Photos 2", "my-set_1", "Été", "a.b", "(x)"})
    EXPECT_FALSE(pelvane::hasForbiddenCharacter(name)) << name;
}

class NamedSettingsTest : public EngineTest {
 protected:
  pelvane::SaveSettingsAsModel saveAs() const { return pelvane::SaveSettingsAsModel(hostProfile()); }
  std::optional<std::string> setList() const { return hostProfile().readString("Scan Settings", "SetList"); }
  std::optional<std::string> currentSetting() const {
    return hostProfile().readString("Scan Settings", "Current Setting");
  }
};

TEST_F(NamedSettingsTest, SavingAddsOrReusesWholeNamesIgnoringCase) {
  struct Case {
    const char* setList;
    const char* typed;
    Names listAfter;
    const char* current;
  };
  // Names are matched whole and regardless of case: "Photos" is added beside "Photo" and
  // "Photos2", while "photos" reuses "Photos" but becomes the current setting as typed. The list
  // stays sorted regardless of case, the typed text is trimmed, and a 24-character name is cut to
  // 20.
  const std::vector<Case> cases = {
      {"Photo,Photos2,", "Photos", {"Photo", "Photos", "Photos2"}, "Photos"},
      {"Photos,", "photos", {"Photos"}, "photos"},
      {"", "  Letters  ", {"Letters"}, "Letters"},
      {"b,A,", "c", {"A", "b", "c"}, "c"},
      {"", "123456789012345678901234", {"12345678901234567890"}, "12345678901234567890"},
  };
  for (const Case& c : cases) {
    writeProfile(std::string("[Scan Settings]\nSetList=") + c.setList + "\n");
    auto model = saveAs();
    // save returns no warning on success, and the list, the pointer and SetList reflect the new
    // name at once.
    EXPECT_EQ(model.save(c.typed), std::nullopt) << c.typed;
    EXPECT_EQ(model.names(), c.listAfter) << c.typed;
    EXPECT_EQ(model.chosenName(), c.current);
    EXPECT_EQ(currentSetting(), c.current);
    EXPECT_EQ(setList(), pelvane::formatSetList(c.listAfter));
  }
}

TEST_F(NamedSettingsTest, InvalidNamesAreRefusedWithTheirWarnings) {
  struct Case {
    const char* typed;
    int warning;
    const char* text;
  };
  // A blank name gets one warning and any forbidden character another; only the first
  // forbidden-character case checks the full text.
  const std::vector<Case> cases = {
      {"", 2338, "Please specify a setting name."},
      {"    ", 2338, "Please specify a setting name."},
      {"a/b", 2345, "A setting name cannot contain any of these characters: \\ / : * ? \" < > | , ; ' ~ [ ] ="},
      {"x~", 2345, nullptr},
      {"[Drivers]", 2345, nullptr},
      {"a=b", 2345, nullptr},
  };
  writeProfile("[Scan Settings]\nSetList=A,\n");
  for (const Case& c : cases) {
    auto model = saveAs();
    const auto warning = model.save(c.typed);
    ASSERT_TRUE(warning) << c.typed;
    EXPECT_EQ(warning->stringId, c.warning) << c.typed;
    if (c.text) {
      EXPECT_EQ(warning->text, c.text);
    }
    EXPECT_EQ(model.names(), Names{"A"});
  }
  // Refusals write nothing: no pointer appears and the list is unchanged.
  EXPECT_EQ(currentSetting(), std::nullopt);
  EXPECT_EQ(setList(), "A,");
}

TEST_F(NamedSettingsTest, TheRefusalNamesEveryCharacterItRefuses) {
  for (const char refused : std::string_view("\\/:*?\"<>|,;'~[]=")) {
    // Each refused character must appear in the warning's text.
    const auto warning = saveAs().save(std::string("a") + refused);
    ASSERT_TRUE(warning) << refused;
    EXPECT_EQ(warning->stringId, 2345);
    EXPECT_NE(warning->text.find(refused), std::string::npos) << "the warning names " << refused;
  }
}

TEST_F(NamedSettingsTest, AThirteenthNameIsRefusedAndNotListedSoNoSetlessNameIsWritten) {
  std::string twelve;
  // Builds "a,b,...,l,", twelve names, the limit.
  for (char c = 'a'; c < 'a' + 12; ++c) twelve += std::string(1, c) + ",";
  writeProfile("[Scan Settings]\nSetList=" + twelve + "\n");
  auto model = saveAs();
  const auto warning = model.save("zz");
  ASSERT_TRUE(warning);
  EXPECT_EQ(warning->stringId, 2339);
  EXPECT_EQ(warning->text,
            "Only 12 setting names are allowed.\n Please delete some unused setting names to save this new one.");
  EXPECT_EQ(model.names().size(), 12u) << "the refused name is not listed";
  EXPECT_EQ(setList(), twelve) << "nothing is written for a refused name";
  // "B" matches the listed "b" regardless of case, so it adds no entry and is still accepted at
  // the limit.
  EXPECT_EQ(model.save("B"), std::nullopt) << "a listed name is saved again";

  // Deleting "c" makes room, so "zz" now fits and is written in its sorted place at the end.
  EXPECT_EQ(model.remove("c"), std::nullopt);
  EXPECT_EQ(setList(), "a,b,d,e,f,g,h,i,j,k,l,") << "deleting another name writes no name without a set";
  EXPECT_EQ(model.save("zz"), std::nullopt);
  EXPECT_EQ(model.names().size(), 12u);
  EXPECT_EQ(setList(), "a,b,d,e,f,g,h,i,j,k,l,zz,");
}

TEST_F(NamedSettingsTest, DeletingRemovesTheSetAndItsPointers) {
  writeProfile(
      "[Scan Settings]\nCurrent Setting=photos\nSetList=Letters,Photos,\n"
      "[Photos_SET]\nresolution=300\n[Letters_SET]\nresolution=200\n");
  auto model = saveAs();
  // A delete does not trim the text, so " Photos" matches no name and warning 2337 comes back.
  const auto warning = model.remove(" Photos");
  ASSERT_TRUE(warning) << "the text is taken untrimmed";
  EXPECT_EQ(warning->stringId, 2337);
  EXPECT_EQ(warning->text, "There is no such setting name.");

  // Delete matches regardless of case; it removes the Photos_SET section and drops the Current
  // Setting key that pointed at "photos".
  EXPECT_EQ(model.remove("PHOTOS"), std::nullopt);
  EXPECT_EQ(model.names(), Names{"Letters"});
  EXPECT_TRUE(hostProfile().keys("Photos_SET").empty());
  EXPECT_EQ(currentSetting(), std::nullopt) << "a left-over pointer at the deleted set goes too";
  EXPECT_EQ(setList(), "Letters,");
  EXPECT_TRUE(model.deleteEnabled());

  // Removing the last name removes the SetList key itself, which leaves [Scan Settings] with no
  // keys and disables Delete.
  EXPECT_EQ(model.remove("Letters"), std::nullopt);
  EXPECT_FALSE(model.deleteEnabled());
  EXPECT_EQ(setList(), std::nullopt) << "the last name takes the key with it";
  EXPECT_TRUE(hostProfile().keys("Letters_SET").empty());
  EXPECT_TRUE(hostProfile().keys("Scan Settings").empty());
}

TEST_F(NamedSettingsTest, DeletingKeepsAPointerAtAnotherSet) {
  // The pointer names another set, so deleting Photos leaves it in place.
  writeProfile("[Scan Settings]\nCurrent Setting=Letters\nSetList=Letters,Photos,\n");
  auto model = saveAs();
  EXPECT_EQ(model.remove("Photos"), std::nullopt);
  EXPECT_EQ(currentSetting(), "Letters");
}

TEST_F(NamedSettingsTest, LoadListsTheNamesSortedAndKeepsTheChosenOne) {
  // The empty entry is dropped and the names are sorted regardless of case; the first name is
  // selected initially.
  writeProfile("[Scan Settings]\nSetList=b,,A,\n");
  pelvane::LoadSettingsModel model(hostProfile());
  EXPECT_EQ(model.names(), (Names{"A", "b"}));
  EXPECT_EQ(model.initialSelection(), 0u);
  model.choose(1);
  EXPECT_EQ(model.chosenName(), "b");

  writeProfile("");
  // With no names there is no initial selection, and choosing nothing gives an empty name.
  pelvane::LoadSettingsModel empty(hostProfile());
  EXPECT_EQ(empty.initialSelection(), std::nullopt);
  empty.choose(std::nullopt);
  EXPECT_EQ(empty.chosenName(), "");
}

TEST_F(NamedSettingsTest, LoadCommandReadsTheSetAndSaveAsWritesIt) {
  ASSERT_EQ(initWith("fake_a.so", "[Scan Settings]\nSetList=Photos,\n[Photos_SET]\nresolution=300\n"), 1);
  // Loading copies the Photos_SET values into app().settings and then removes the Current Setting
  // pointer.
  ASSERT_TRUE(pelvane::loadNamedSettings(app(), "Photos"));
  EXPECT_EQ(app().settings.resolution, 300);
  EXPECT_EQ(currentSetting(), std::nullopt) << "the pointer is removed after the load";

  app().settings.resolution = 200;
  // The test follows the sheet's order: save records the name, SaveSettings writes the settings,
  // and endSaveSettingsAs ends Save As. The values land in Letters_SET, not Untitle_SET, and the
  // pointer is gone.
  auto model = saveAs();
  ASSERT_EQ(model.save("Letters"), std::nullopt);
  app().SaveSettings();  // what the sheet's Apply does
  pelvane::endSaveSettingsAs(app());
  EXPECT_EQ(hostProfile().readInt("Letters_SET", "resolution", 0), 200);
  EXPECT_EQ(hostProfile().readInt("Untitle_SET", "resolution", 0), 0) << "the working set is left alone";
  EXPECT_EQ(currentSetting(), std::nullopt);
  EXPECT_EQ(setList(), "Letters,Photos,");
}

TEST_F(NamedSettingsTest, LoadIsSkippedWhenThePointerCannotBeWritten) {
  ASSERT_EQ(initWith("fake_a.so", "[Photos_SET]\nresolution=300\n"), 1);
  app().settings.resolution = 123;
  // Replacing the profile file with a directory makes writing the pointer fail, so the load is
  // skipped and the resolution stays at 123.
  std::filesystem::remove(profilePath());
  std::filesystem::create_directory(profilePath());  // a profile that cannot be replaced
  EXPECT_FALSE(pelvane::loadNamedSettings(app(), "Photos"));
  EXPECT_EQ(app().settings.resolution, 123);
  std::filesystem::remove(profilePath());
}

}  // namespace
