/*
 * Checks how carrier names are matched to rules, how a hand-written rules file is read, and how
 * the file on disk is installed, updated and reloaded. The first tests work on text alone. The
 * others use a temporary folder with a "data" side for the user's file and its marker and a
 * "bundle" side for the shipped copy. Since an existing file is looked at for updates once per
 * RulesFile, a new object there plays the part of a program restart.
 */
#include "app/phonetype/carrier_rules.h"

#include <gtest/gtest.h>

#include "common/digest.h"
#include "common/files.h"

namespace qm::phonetype {
namespace {

TEST(CarrierRules, TheFirstMatchingRuleDecides) {
  const CarrierRules rules = parse_rules(DEFAULT_RULES);
  // Changes with each rule added to or removed from DEFAULT_RULES.
  ASSERT_EQ(rules.size(), 54u);
  // The OOMA rows test the whole-word rule: a hyphen, a comma, a space or either end of the name
  // bounds a word, a letter does not. An empty `rule` means that the carrier type decided.
  const struct {
    const char* company;
    const char* ctype;
    LineType type;
    const char* rule;
  } cases[] = {
      {"twilio international", "W", LineType::voip, "TWILIO"},
      {"OOMA, INC.", "C", LineType::voip, "OOMA"},
      {"TELCO-OOMA", "C", LineType::voip, "OOMA"},
      {"THE OOMA", "C", LineType::voip, "OOMA"},
      {"OOMAX TELECOM", "C", LineType::landline, ""},
      {"LOOMA1 OOMA", "C", LineType::voip, "OOMA"},
      {"ACMEVOIPNET", "C", LineType::voip, "VOIP"},
      {"PAGING AND VOIP CO", "W", LineType::pager, "PAGING"},
      {"ACME WIRELESS", "W", LineType::mobile, ""},
      {"ACME TELEPHONE", "I", LineType::landline, ""},
      {"ACME TELEPHONE", "C", LineType::landline, ""},
      {"ACME TELEPHONE", "", LineType::unknown, ""},
      {"", "", LineType::unknown, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(carrier_line_type(rules, c.company, c.ctype), (CarrierVerdict{c.type, c.rule}))
        << c.company;
  }
}

TEST(CarrierRules, ReadsTheFileAsUsersMayWriteIt) {
  // Of the six lines after the header two give rules; the others have a commented pattern, an
  // unknown line type, a blank pattern or nothing at all. The last row stops after three cells, so
  // its only_if_type is empty.
  const CarrierRules rules = parse_rules(
      "\xEF\xBB\xBFnote,line_type,pattern,only_if_type\n"
      "\"paging, as said\", Pager , beeper plus ,w\n"
      "x,mobile,#COMMENTED,\n"
      "x,fax,ACME,\n"
      "x,mobile,   ,\n"
      "\n"
      "x,voip,\"QUOTED \"\"NAME\"\"\"\n");
  EXPECT_EQ(rules, (CarrierRules{{"BEEPER PLUS", "W", LineType::pager},
                                 {"QUOTED \"NAME\"", "", LineType::voip}}));
  // The rule is limited to "W", so for "C" it is passed over and the carrier type gives landline.
  EXPECT_EQ(carrier_line_type(rules, "Beeper Plus", "C").line_type, LineType::landline);
  EXPECT_EQ(carrier_line_type(rules, "Beeper Plus", "W").line_type, LineType::pager);
  EXPECT_TRUE(parse_rules("pattern,only_if_type,line_type,note\n").empty());
  EXPECT_THROW(parse_rules("pattern,line_type\nBAD\xFF,voip\n"), std::runtime_error);
}

class RulesFileTest : public testing::Test {
 protected:
  std::string digest(std::string_view text) { return Digest::of(Digest::Kind::sha1, text); }
  // Gives "-" for a missing marker, which no digest can equal.
  std::string marker() {
    return files::try_read(folder_ / "data" / "carrier_rules.shipped").value_or("-");
  }
  std::string rules() { return files::read(folder_ / "data" / "carrier_rules.csv"); }
  void ship(std::string_view text) {
    std::filesystem::create_directories(folder_ / "bundle");
    files::replace(folder_ / "bundle" / "carrier_rules.csv", text);
  }
  void write_rules(std::string_view text) {
    std::filesystem::create_directories(folder_ / "data");
    files::replace(folder_ / "data" / "carrier_rules.csv", text);
  }
  // Returned straight from the constructor call, which needs no move; RulesFile holds a mutex and
  // could not be moved.
  RulesFile make(text::Set old = {}) {
    return RulesFile(folder_ / "data" / "carrier_rules.csv",
                     folder_ / "bundle" / "carrier_rules.csv", std::move(old));
  }

  files::TempDir folder_;
};

// The three texts differ only in the line type of their single rule, so that type tells which of
// them was loaded.
const std::string SHIPPED_V1 = "pattern,only_if_type,line_type,note\nACME,,voip,\n";
const std::string SHIPPED_V2 = "pattern,only_if_type,line_type,note\nACME,,pager,\n";
const std::string EDITED = "pattern,only_if_type,line_type,note\nACME,,mobile,\n";

TEST_F(RulesFileTest, SeedsAMissingFileFromTheBuiltInRules) {
  RulesFile file = make();
  EXPECT_EQ(carrier_line_type(*file.load(), "TWILIO", "W").line_type, LineType::voip);
  EXPECT_EQ(rules(), DEFAULT_RULES);
  // Built-in rules are written without a marker, as no shipped copy was installed.
  EXPECT_EQ(marker(), "-");
}

TEST_F(RulesFileTest, InstallsAndUpdatesTheShippedCopyUntilTheUserEditsIt) {
  ship(SHIPPED_V1);
  {
    RulesFile file = make();
    EXPECT_EQ(file.load()->front().line_type, LineType::voip);
    EXPECT_EQ(marker(), digest(SHIPPED_V1));
  }
  ship(SHIPPED_V2);
  {
    RulesFile file = make();
    EXPECT_EQ(file.load()->front().line_type, LineType::pager);
    EXPECT_EQ(marker(), digest(SHIPPED_V2));
  }
  write_rules(EDITED);
  // The shipped copy changes once more, but the edited file matches neither it nor the marker. The
  // marker therefore keeps the digest of version 2, the last copy installed.
  ship(SHIPPED_V1);
  RulesFile file = make();
  EXPECT_EQ(file.load()->front().line_type, LineType::mobile);
  EXPECT_EQ(rules(), EDITED);
  EXPECT_EQ(marker(), digest(SHIPPED_V2));
}

TEST_F(RulesFileTest, RecognisesAnUneditedFileWithoutItsMarker) {
  ship(SHIPPED_V2);
  write_rules(SHIPPED_V2);
  make().load();
  EXPECT_EQ(marker(), digest(SHIPPED_V2));

  // Without the marker, version 1 can be recognised only by the digest passed to make, which
  // stands for a copy shipped earlier.
  std::filesystem::remove(folder_ / "data" / "carrier_rules.shipped");
  write_rules(SHIPPED_V1);
  make({digest(SHIPPED_V1)}).load();
  EXPECT_EQ(rules(), SHIPPED_V2);
}

TEST_F(RulesFileTest, AnEditTakesEffectWithoutARestartAndADeletedFileComesBack) {
  RulesFile file = make();
  EXPECT_EQ(carrier_line_type(*file.load(), "ACME", "W").line_type, LineType::mobile);
  // Cuts the text before "mobile" and appends "voip," to it, which leaves one rule that makes ACME
  // a VoIP carrier.
  write_rules(EDITED.substr(0, EDITED.find("mobile")) + "voip,\n");
  // Reloading depends on the file time alone, and two quick writes could get the same one, so the
  // time is moved forward by hand.
  std::filesystem::last_write_time(file.path(), std::filesystem::file_time_type::clock::now() + 5s);
  EXPECT_EQ(carrier_line_type(*file.load(), "ACME", "W").line_type, LineType::voip);
  std::filesystem::remove(file.path());
  // The built-in rules are back: the edited file had no rule for TWILIO, and "W" alone would give
  // mobile.
  EXPECT_EQ(carrier_line_type(*file.load(), "TWILIO", "W").line_type, LineType::voip);
}

TEST_F(RulesFileTest, ABrokenEditFailsAndTheNextUseReadsAgain) {
  RulesFile file = make();
  file.load();
  write_rules("pattern,line_type\nACME\xFF,voip\n");
  std::filesystem::last_write_time(file.path(), std::filesystem::file_time_type::clock::now() + 5s);
  // The failed parse must not record the new file time, or the next load would take the old rules
  // for current.
  EXPECT_THROW(file.load(), std::runtime_error);
  write_rules("pattern,line_type\nACME,voip\n");
  std::filesystem::last_write_time(file.path(), std::filesystem::file_time_type::clock::now() + 9s);
  // One rule instead of the 54 built-in ones proves that the repaired file was read.
  EXPECT_EQ(file.load()->size(), 1u);
}

}  // namespace
}  // namespace qm::phonetype
