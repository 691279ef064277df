/*
 * Checks the pure decision functions in the order a lookup uses them: the fixed rules, the area
 * code's entry, the carrier record, and last the JSON form of an answer. The first test feeds
 * written numbers through one large table. The area and record tests start from a shared parsed
 * number and build their map and record in memory, so no database is opened. Expected source texts
 * are compared word for word, so a change of wording in an answer fails here too.
 */
#include "app/phonetype/nanp.h"

#include <gtest/gtest.h>

#include "app/phonetype/brand.h"
#include "app/phonetype/plans.h"

namespace qm::phonetype {
namespace {

// One row of the large table: the written number and hint go in, and the other three are expected
// back. An empty `e164` is an expectation of its own: the answer must carry no number.
struct Case {
  const char* raw;
  const char* hint;
  LineType type;
  const char* e164;
  const char* source;
};

// Folds both outcomes of the variant into one result, so that a single table can hold answered
// numbers and those still to be looked up. A NanpNumber comes back as `pending` with the text
// "needs data", which is made here and not by the tested code. Its country is set to `us` here as
// well, so such rows prove nothing about the country.
ClassifyResult answer_of(const char* raw, const char* hint) {
  auto verdict = classify_without_data(raw, hint);
  if (const auto* answer = std::get_if<ClassifyResult>(&verdict)) return *answer;
  return make_result("+1" + std::get<NanpNumber>(verdict).digits, Country::us, LineType::pending,
                     "needs data");
}

TEST(ClassifyWithoutData, AnswersEveryNumberThatNeedsNoDatabase) {
  // The source texts that several rows share. A national plan gives the same source for valid and
  // invalid numbers alike, so only the line type tells those rows apart.
  const char* const GB = "UK number range";
  const char* const AU = "Australian number range";
  const char* const CZ = "Czech numbering plan";
  const char* const NOT_US = "not a valid US number";
  const char* const ELSEWHERE = "country not supported (only US, Canada, UK and Australia)";
  const char* const NO_PLAN = "not a US, Canadian, UK or Australian phone number";
  const Case cases[] = {
      // North American fixed rules
      {"+1 (404) 234-1567", "", LineType::pending, "+14042341567", "needs data"},
      {"404.234.1567", "CA", LineType::pending, "+14042341567", "needs data"},
      {"(104) 234-1567", "", LineType::invalid, "", NOT_US},
      {"(404) 134-1567", "", LineType::invalid, "", NOT_US},
      {"(211) 234-1567", "", LineType::invalid, "", NOT_US},
      {"(404) 911-1567", "", LineType::invalid, "", NOT_US},
      {"(555) 234-1567", "", LineType::pending, "+15552341567", "needs data"},
      {"(404) 555-0142", "", LineType::invalid, "", "fictional 555-01xx number"},
      {"(404) 555-0242", "", LineType::pending, "+14045550242", "needs data"},
      {"(800) 234-1567", "", LineType::tollfree, "+18002341567", "toll-free area code"},
      {"(888) 555-0100", "", LineType::invalid, "", "fictional 555-01xx number"},
      {"(900) 234-1567", "", LineType::premium, "+19002341567", "premium-rate area code"},
      {"(500) 234-1567", "", LineType::other, "+15002341567", "non-geographic service code"},
      {"(533) 234-1567", "", LineType::other, "+15332341567", "non-geographic service code"},
      {"(710) 234-1567", "", LineType::other, "+17102341567", "non-geographic service code"},
      {"(534) 234-1567", "", LineType::pending, "+15342341567", "needs data"},
      // Ordinary area codes of California and Nebraska, not service codes.
      {"(530) 234-1567", "", LineType::pending, "+15302341567", "needs data"},
      {"(531) 234-1567", "", LineType::pending, "+15312341567", "needs data"},
      // Numbers of no supported country
      {"+33 1 23 45 67 89", "", LineType::unknown, "", ELSEWHERE},
      {"0033 1 23 45 67 89", "", LineType::unknown, "", ELSEWHERE},
      {"+33 1 23 45 67 89 ext 2", "", LineType::invalid, "", NO_PLAN},
      {"+33 1234", "", LineType::invalid, "", NO_PLAN},
      {"2345678", "", LineType::invalid, "", NO_PLAN},
      {"001 404 234 15", "", LineType::invalid, "", NO_PLAN},
      {"", "", LineType::invalid, "", NO_PLAN},
      // National plans
      {"+44 20 7946 0018", "", LineType::landline, "+442079460018", GB},
      {"+44 7624 123456", "", LineType::mobile, "+447624123456", GB},
      {"+44 7612 345678", "", LineType::pager, "+447612345678", GB},
      {"+44 7012 345678", "", LineType::other, "+447012345678", GB},
      {"+44 712 345 678", "", LineType::invalid, "", GB},
      {"+44 20 7946 001", "", LineType::invalid, "", GB},
      {"+44 1632 96012", "", LineType::landline, "+44163296012", GB},
      {"+44 5612 345678", "", LineType::voip, "+445612345678", GB},
      {"+44 500 123456", "", LineType::tollfree, "+44500123456", GB},
      {"+44 8012 345678", "", LineType::tollfree, "+448012345678", GB},
      {"+44 9012 345678", "", LineType::premium, "+449012345678", GB},
      {"+44 5512 345678", "", LineType::other, "+445512345678", GB},
      {"+44 8712 345678", "", LineType::other, "+448712345678", GB},
      {"+44 8212 345678", "", LineType::invalid, "", GB},
      {"+44 6123 456789", "", LineType::invalid, "", GB},
      {"+61 1800 123 456", "", LineType::tollfree, "+611800123456", AU},
      {"131234", "AU", LineType::other, "+61131234", AU},
      {"+61 1300 123 456", "", LineType::other, "+611300123456", AU},
      {"+61 1900 123 456", "", LineType::premium, "+611900123456", AU},
      {"0412 345 678", "", LineType::mobile, "+61412345678", AU},
      {"412 345 67", "AU", LineType::invalid, "", NO_PLAN},
      {"(02) 9876 5432", "", LineType::landline, "+61298765432", AU},
      {"0512 345 678", "", LineType::voip, "+61512345678", AU},
      {"0612 345 678", "", LineType::invalid, "", AU},
      {"+420 601 123 456", "", LineType::mobile, "+420601123456", CZ},
      {"+420 609 123 456", "", LineType::invalid, "", CZ},
      {"+420 705 123 456", "", LineType::mobile, "+420705123456", CZ},
      {"+420 731 123 456", "", LineType::mobile, "+420731123456", CZ},
      {"+420 212 345 678", "", LineType::landline, "+420212345678", CZ},
      {"+420 910 123 456", "", LineType::voip, "+420910123456", CZ},
      {"+420 800 123 456", "", LineType::tollfree, "+420800123456", CZ},
      {"+420 812 345 678", "", LineType::other, "+420812345678", CZ},
      {"+420 901 234 567", "", LineType::premium, "+420901234567", CZ},
      {"+420 821 234 567", "", LineType::invalid, "", CZ},
  };
  // The written number is added to each message, since the loop would otherwise not show which row
  // failed.
  for (const Case& c : cases) {
    const ClassifyResult result = answer_of(c.raw, c.hint);
    // The source is printed as well, because it names the rule that gave the wrong type.
    EXPECT_EQ(result.line_type, c.type) << c.raw << ": " << result.source;
    EXPECT_EQ(result.e164, c.e164) << c.raw;
    EXPECT_EQ(result.source, c.source) << c.raw;
    // Text messages are expected for `mobile` alone, so voip, pager and pending rows must all say
    // no.
    EXPECT_EQ(result.sms(), c.type == LineType::mobile) << c.raw;
    // Carrier, state and block come from the database, so an answer made without it must leave
    // them unset.
    EXPECT_TRUE(result.carrier.empty() && !result.state && !result.block) << c.raw;
  }
}

// An invalid number still belongs to a plan once its digits fit one: (104) 234-1567 has ten digits
// and is read as North American before its area code is refused. The French number fits no plan
// and has no country.
TEST(ClassifyWithoutData, GivesTheCountryEvenOfAnInvalidNumber) {
  EXPECT_EQ(answer_of("(104) 234-1567", "").country, Country::us);
  EXPECT_EQ(answer_of("+44 8212 345678", "").country, Country::gb);
  EXPECT_EQ(answer_of("+33 1 23 45 67 89", "").country, Country::none);
}

// The parts must agree with the digits: 404, 234, then thousands digit 1 out of 1567. The
// thousands digit is a character, not a number.
const NanpNumber NUMBER{"4042341567", 404, 234, '1'};

// The expected answers show what the two flags of an entry decide. The first being false puts the
// area outside the United States and Canada, as for 787, and the second being false means not yet
// downloaded, as for 212.
TEST(ClassifyByArea, AnswersWhatTheAreaCodeAlreadyTells) {
  const NpaMap map = {
      {404, {"GA", true, true}},
      {212, {"NY", true, false}},
      {787, {"PR", false, true}},
      {345, {"", false, true}},
  };
  // Changes the area code in both places where the number holds it, so the e164 built from the
  // digits matches: 212 gives 2122341567. Exchange and thousands digit stay those of NUMBER.
  const auto answer = [&](int npa, const NpaMap& in) {
    NanpNumber number = NUMBER;
    number.npa = npa;
    number.digits = std::to_string(npa) + "2341567";
    return classify_by_area(number, in);
  };

  // No value is the signal to go on to the block lookup, as both flags of 404 are true.
  EXPECT_FALSE(answer(404, map).has_value());
  // 999 is missing from a map that has other entries, which makes it a code not in use. 345 has an
  // empty region and is described as Caribbean in the source text.
  const struct {
    int npa;
    LineType type;
    const char* source;
  } cases[] = {
      {212, LineType::pending, "area code 212 not downloaded yet"},
      {787, LineType::unknown, "outside the US and Canada (PR) — not covered"},
      {345, LineType::unknown, "outside the US and Canada (Caribbean) — not covered"},
      {999, LineType::unknown, "area code not in use"},
  };
  for (const auto& c : cases) {
    const auto result = answer(c.npa, map);
    // An ASSERT and not an EXPECT, because the lines below dereference the optional.
    ASSERT_TRUE(result.has_value()) << c.npa;
    EXPECT_EQ(result->line_type, c.type) << c.npa;
    EXPECT_EQ(result->source, c.source) << c.npa;
    EXPECT_EQ(result->e164, "+1" + std::to_string(c.npa) + "2341567");
  }
  // The region is reported even though the area is not covered. For 345 the state must be present
  // and empty, which differs from having no state at all.
  EXPECT_EQ(answer(787, map)->state, "PR");
  EXPECT_EQ(answer(345, map)->state, "");

  // An empty map must be noticed before the code is searched for. Otherwise 404 would be missing
  // from it just like 999 above, and a fresh install would call every area code unused.
  const auto empty = answer(404, {});
  ASSERT_TRUE(empty.has_value());
  EXPECT_EQ(empty->line_type, LineType::pending);
  EXPECT_EQ(empty->source, "number database not downloaded yet");
}

// Uses one record several times and changes only the level or the company, so each difference in
// the answer has one cause.
TEST(ClassifyByRecord, TurnsTheCarrierIntoALineType) {
  const CarrierRules rules = parse_rules(DEFAULT_RULES);
  // Type W with a company name that no special rule catches, so the line type follows from the
  // carrier type alone.
  BlockRecord record{.npa = 404,
                     .nxx = 234,
                     .x = "1",
                     .ocn = "6006",
                     .company = "ACME WIRELESS",
                     .ctype = "W",
                     .rc = "ATLANTA",
                     .region = "GA"};

  // Found at block level, the record speaks for one thousand numbers, so the block keeps the
  // thousands digit: 404-234-1xxx.
  const ClassifyResult block =
      classify_by_record(NUMBER, {record, Level::block}, rules, brand(record.company));
  EXPECT_EQ(block.line_type, LineType::mobile);
  EXPECT_TRUE(block.sms());
  EXPECT_EQ(block.source, "block");
  EXPECT_EQ(block.carrier, "Acme Wireless");
  // The name as stored is kept beside the brand, so "ACME WIRELESS" stays readable next to "Acme
  // Wireless".
  EXPECT_EQ(block.carrier_raw, "ACME WIRELESS");
  EXPECT_EQ(block.carrier_type, "W");
  EXPECT_EQ(block.ocn, "6006");
  EXPECT_EQ(block.rate_center, "ATLANTA");
  EXPECT_EQ(block.state, "GA");
  EXPECT_EQ(block.block, "404-234-1xxx");
  EXPECT_EQ(block.e164, "+14042341567");

  // The same record found for the whole exchange masks the thousands digit too, and the source
  // names the coarser level.
  const ClassifyResult exchange =
      classify_by_record(NUMBER, {record, Level::exchange}, rules, brand(record.company));
  EXPECT_EQ(exchange.block, "404-234-xxxx");
  EXPECT_EQ(exchange.source, "exchange");

  // The carrier type is still W, which gave `mobile` above. The rule on the company name outranks
  // it, and the source then names the rule that decided.
  record.company = "SPOK INC.";
  const ClassifyResult paging =
      classify_by_record(NUMBER, {record, Level::exchange}, rules, brand(record.company));
  EXPECT_EQ(paging.line_type, LineType::pager);
  EXPECT_EQ(paging.source, "exchange + rule 'SPOK'");
  EXPECT_EQ(paging.carrier, "Spok");

  // A lookup without a record is an answer too: unknown, with no block, since no carrier range was
  // found to report.
  const ClassifyResult unassigned = classify_by_record(NUMBER, {}, rules, "");
  EXPECT_EQ(unassigned.line_type, LineType::unknown);
  EXPECT_EQ(unassigned.source, "block not assigned to any carrier");
  EXPECT_FALSE(unassigned.block.has_value());
}

// Readers of the JSON may rely on the order of the keys, so the whole list is compared and not
// just its members.
TEST(ClassifyResultJson, KeepsItsKeysInOrder) {
  // The number passed in is dropped for an invalid line type, so callers can hand it over without
  // checking the type first.
  ClassifyResult result = make_result("+14042341567", Country::us, LineType::invalid, "why");
  EXPECT_EQ(result.e164, "");
  result.state = "PR";
  std::vector<std::string> keys;
  for (const auto& member : to_json(result)) keys.emplace_back(member.key());
  // Optional fields appear only when set: `state` comes last because it was filled in above, while
  // block, rate center and the others are absent.
  EXPECT_EQ(keys, (std::vector<std::string>{"e164", "country", "line_type", "sms", "carrier",
                                            "carrier_type", "source", "state"}));
  // The country differs from the optional fields: its key stays, with null as the value, when
  // there is none.
  EXPECT_TRUE(to_json(make_result("", Country::none, LineType::unknown)).at("country").is_null());
}

}  // namespace
}  // namespace qm::phonetype
