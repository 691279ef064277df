// The two stand-ins agree: every phone that the Maps stand-in shows has a carrier in the number
// data that the service stand-in serves, so a scraped lead gets a real line type.
#include <set>

#include <gtest/gtest.h>

#include "app/phonetype/phonetype.h"
#include "common/files.h"
#include "common/process.h"
#include "common/testing/clocks.h"
#include "common/testing/paths.h"
#include "common/text.h"
#include "tests/standins/service/number_service.h"

namespace qm::standin {
namespace {

// The phones as the Maps stand-in's place pages write them, for `count` businesses of each niche.
std::vector<std::string> maps_phones(int count) {
  const std::optional<std::filesystem::path> node = process::find_program("node");
  if (!node) throw std::runtime_error("the Maps stand-in needs Node");
  const std::string script =
      "const { makeBusiness } = await import(process.argv[1]);"
      "for (const niche of ['plumber', 'roof cleaning', 'dentist'])"
      "  for (let i = 0; i < Number(process.argv[2]); i += 1)"
      "    console.log(makeBusiness(niche, i).phone);";
  process::Command command;
  command.argv = {node->string(),
                  "--input-type=module",
                  "-e",
                  script,
                  (test::source_dir() / "tests/standins/maps/businesses.mjs").string(),
                  std::to_string(count)};
  const process::Outcome outcome = process::run(command, 60s);
  if (!outcome.status.ok()) throw std::runtime_error("node failed: " + outcome.errors);
  std::vector<std::string> phones;
  for (const std::string_view line : text::split(outcome.output, "\n")) {
    if (!text::trim(line).empty()) phones.emplace_back(text::trim(line));
  }
  return phones;
}

TEST(StandInsTest, EveryPhoneOfTheMapsStandInHasARealLineType) {
  files::TempDir temp;
  test::FakeClock clock;
  NumberService service;
  phonetype::PhoneType phones(
      {.data = temp / "data", .bundled = temp / "bundle", .mirror = service.url()}, clock);
  phones.sync();

  const std::vector<std::string> written = maps_phones(2000);
  ASSERT_GT(written.size(), 5000u);  // a few businesses have no phone
  std::set<phonetype::LineType> seen;
  for (const std::string& phone : written) {
    const phonetype::ClassifyResult result = phones.classify(phone, "US");
    ASSERT_TRUE(result.line_type == phonetype::LineType::mobile ||
                result.line_type == phonetype::LineType::landline ||
                result.line_type == phonetype::LineType::voip)
        << phone << ": " << phonetype::name_of(result.line_type) << ", " << result.source;
    ASSERT_FALSE(result.carrier.empty()) << phone;
    seen.insert(result.line_type);
  }
  EXPECT_EQ(seen.size(), 3u);
}

}  // namespace
}  // namespace qm::standin
