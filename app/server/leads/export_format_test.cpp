/*
 * Checks the rules for values in a download through pairs of input and expected text. It covers
 * the defusing of cells, the writer that applies it, the labels of line types and the
 * international form of phones. The cases lie close to the borders of each rule, so that a small
 * change to a pattern shows up.
 */
#include "app/server/leads/export_format.h"

#include <gmock/gmock.h>

#include "common/csv_safe.h"

namespace qm::leads {
namespace {

// The pairs sit on both sides of the number rule: an extension of three digits leaves the phone
// alone, one of seven brings the apostrophe. A tab in front is harmless before "12 34" but not
// before "abc". In "=1\n=2" only the start of the cell is defused, which is why the phone list
// treats its lines one by one.
TEST(CsvSafe, DefusesFormulasAndKeepsNumbers) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"=SUM(A1:A2)", "'=SUM(A1:A2)"},
      {"@cmd", "'@cmd"},
      {"+1 (512) 555-0100", "+1 (512) 555-0100"},
      {"-", "-"},
      {"-12.50", "-12.50"},
      {"-1+2", "'-1+2"},
      {"+44 20 7946 0018 x123", "+44 20 7946 0018 x123"},
      {"+44 20 7946 0018 x1234567", "'+44 20 7946 0018 x1234567"},
      {"+44 20 7946 0018 x123\n", "+44 20 7946 0018 x123\n"},
      {"+1 512 555 0100 EXT. 12", "+1 512 555 0100 EXT. 12"},
      {"\t12 34", "\t12 34"},
      {"\tabc", "'\tabc"},
      {"\rabc", "'\rabc"},
      {"\uFF0B15125550100", "'\uFF0B15125550100"},
      {"\uFF1D1+1", "'\uFF1D1+1"},
      {"a=b", "a=b"},
      {"5", "5"},
      {"", ""},
      {"=1\n=2", "'=1\n=2"},
  };
  for (const auto& [cell, safe] : cases) EXPECT_EQ(csv::csv_safe(cell), safe) << cell;
}

TEST(SafeWriter, QuotesWhatNeedsItAndDefusesEveryCell) {
  std::string out;
  csv::SafeWriter writer(out);
  writer.writerow(
      std::vector<std::string_view>{"=HYPERLINK(\"x\")", "a,b", "line\nbreak", "", "+15125550100"});
  // The apostrophe goes in before the quoting, so it stands inside the quotes, and the quotes of
  // the formula are doubled. The empty cell stays as nothing between two commas, and the phone
  // keeps its plus.
  EXPECT_EQ(out, "\"'=HYPERLINK(\"\"x\"\")\",\"a,b\",\"line\nbreak\",,+15125550100\r\n");
}

// An unknown type such as "fax" reads the same as no type at all, so an unexpected stored text
// does not reach the file as a label.
TEST(ExportLineLabel, NamesStoredTypesAndNothingElse) {
  const std::vector<std::pair<std::string, std::string>> cases = {{"voip", "VoIP"},
                                                                  {"tollfree", "Toll-free"},
                                                                  {"pending", "Not checked"},
                                                                  {"", "Not checked"},
                                                                  {"fax", "Not checked"}};
  for (const auto& [type, label] : cases) EXPECT_EQ(export_line_label(type), label) << type;
}

// The French number belongs to none of the four supported plans, so it loses only its outer spaces
// and keeps the inner ones.
TEST(CleanPhone, GivesInternationalFormsAndPassesTheRestTrimmed) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"(512) 555-0100", "+15125550100"},
      {"020 7946 0018", "+442079460018"},
      {"0412 345 678", "+61412345678"},
      {"+420 601 123 456", "+420601123456"},
      {" +33 1 42 68 53 00 ", "+33 1 42 68 53 00"},
      {"   ", ""},
  };
  for (const auto& [raw, clean] : cases) EXPECT_EQ(clean_phone(raw), clean) << raw;
}

}  // namespace
}  // namespace qm::leads
