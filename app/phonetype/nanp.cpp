/*
 * Classifies a phone number in stages, each needing more data than the one before. The first stage
 * needs only the digits: it passes Czech, British and Australian numbers to their own plans,
 * settles special +1 codes, and otherwise yields a split number. That number is then checked
 * against the table of area codes, and no answer there means that its block has to be looked up.
 * The last stage turns the record found and the carrier rules into the final result. A separate
 * answer covers a database that cannot be asked at the moment.
 */
#include "app/phonetype/nanp.h"

#include <algorithm>
#include <array>

#include <fmt/core.h>

#include "app/phonetype/normalize.h"
#include "app/phonetype/plans.h"
#include "common/regex.h"
#include "common/text.h"

namespace qm::phonetype {
namespace {

constexpr std::array<int, 7> TOLL_FREE = {800, 833, 844, 855, 866, 877, 888};

// Non-geographic codes of the form 5XX. Not 530 and 531: those are ordinary area codes of
// California and Nebraska.
constexpr std::array<int, 16> PERSONAL = {500, 521, 522, 523, 524, 525, 526, 527,
                                          528, 529, 532, 533, 544, 566, 577, 588};

// Matches a number written with its country code, after "+" or "00".
const Regex INTERNATIONAL_PREFIX(R"(^(?:\+|00))");

bool contains(const auto& codes, int code) { return std::ranges::find(codes, code) != codes.end(); }

// Tells a plausible foreign number, which is unknown, from one that is simply malformed, which is
// invalid.
ClassifyResult unsupported(std::string_view raw, const std::string& digits) {
  // Works on the input as written, because the check for an international prefix needs the "+" or
  // "00" in front.
  const std::string intl(text::trim(ascii_digits(raw)));
  const std::string_view rest = intl.starts_with("00") && !intl.starts_with("001")
                                    ? std::string_view(digits).substr(2)
                                    : std::string_view(digits);
  const bool has_letter =
      std::ranges::any_of(intl, [](char c) { return text::is_ascii_letter(c); });
  // These are the calling codes of the plans handled elsewhere. A number that has one and still
  // ended up here is malformed, not foreign, so it falls through to invalid.
  const bool other_country = !rest.starts_with("1") && !rest.starts_with("44") &&
                             !rest.starts_with("61") && !rest.starts_with("420");
  // Fifteen digits are the most that an international number may have. Letters rule a number out
  // here, so "+49 30 123456" can be foreign but "+49 FLOWERS" is invalid.
  if (digits.size() >= 8 && digits.size() <= 15 && INTERNATIONAL_PREFIX.match(intl) &&
      !has_letter && other_country) {
    return make_result("", Country::none, LineType::unknown,
                       "country not supported (only US, Canada, UK and Australia)");
  }
  return make_result("", Country::none, LineType::invalid,
                     "not a US, Canadian, UK or Australian phone number");
}

}  // namespace

std::variant<ClassifyResult, NanpNumber> classify_without_data(std::string_view raw,
                                                               std::string_view hint) {
  const Normalized normalized = normalize(raw, hint);
  const std::string& d = normalized.digits;
  switch (normalized.country) {
    case Country::cz:
      return classify_cz(d);
    case Country::gb:
      return classify_gb(d);
    case Country::au:
      return classify_au(d);
    case Country::none:
      return unsupported(raw, d);
    case Country::us:
      break;
  }

  // From here on `d` must hold ten digits, three each for area code and exchange and four for the
  // line; the fixed positions below depend on it. Country::us stands for the whole +1 plan, Canada
  // included.
  const std::string e164 = "+1" + d;
  const auto answer = [&](LineType type, const char* source) {
    return make_result(e164, Country::us, type, source);
  };
  // Neither area code nor exchange may start with 0 or 1 or end in 11, so 911-234-5678 and
  // 212-411-5678 are both invalid.
  if (d[0] == '0' || d[0] == '1' || d[3] == '0' || d[3] == '1' || d.substr(1, 2) == "11" ||
      d.substr(4, 2) == "11") {
    return answer(LineType::invalid, "not a valid US number");
  }
  const NanpNumber number{d, std::stoi(d.substr(0, 3)), std::stoi(d.substr(3, 3)), d[6]};
  const int line = std::stoi(d.substr(6));
  // The line is read as a decimal number, leading zero and all: 212-555-0123 gives 123 and is
  // fictional, 212-555-1234 gives 1234 and is not. As this comes before the area-code checks,
  // 800-555-0123 is invalid too and not toll-free.
  if (number.nxx == 555 && line >= 100 && line <= 199) {
    return answer(LineType::invalid, "fictional 555-01xx number");
  }
  if (contains(TOLL_FREE, number.npa)) return answer(LineType::tollfree, "toll-free area code");
  if (number.npa == 900) return answer(LineType::premium, "premium-rate area code");
  if (contains(PERSONAL, number.npa) || number.npa == 700 || number.npa == 710) {
    return answer(LineType::other, "non-geographic service code");
  }
  // The digits alone do not settle it; the caller goes on with classify_by_area.
  return number;
}

std::optional<ClassifyResult> classify_by_area(const NanpNumber& number, const NpaMap& map) {
  const std::string e164 = "+1" + number.digits;
  const auto found = map.find(number.npa);
  if (found == map.end()) {
    // An empty map means that nothing has been downloaded, so the answer is pending. In a filled
    // map a missing area code is a real finding.
    if (map.empty()) {
      return make_result(e164, Country::us, LineType::pending,
                         "number database not downloaded yet");
    }
    return make_result(e164, Country::us, LineType::unknown, "area code not in use");
  }
  const NpaEntry& entry = found->second;
  // Tested before `downloaded`, so an area code outside the covered regions gets a final answer
  // and does not stay pending. An empty region reads "Caribbean" in the message, while `state`
  // stays empty.
  if (!entry.covered) {
    ClassifyResult result =
        make_result(e164, Country::us, LineType::unknown,
                    fmt::format("outside the US and Canada ({}) — not covered",
                                entry.region.empty() ? "Caribbean" : entry.region));
    result.state = entry.region;
    return result;
  }
  if (!entry.downloaded) {
    return make_result(e164, Country::us, LineType::pending,
                       fmt::format("area code {} not downloaded yet", number.npa));
  }
  // No result means that the area code is covered and its data present, so the block lookup can
  // decide.
  return std::nullopt;
}

ClassifyResult classify_by_record(const NanpNumber& number, const Lookup& lookup,
                                  const CarrierRules& rules, std::string carrier) {
  const std::string e164 = "+1" + number.digits;
  if (!lookup.record) {
    return make_result(e164, Country::us, LineType::unknown, "block not assigned to any carrier");
  }
  const BlockRecord& record = *lookup.record;
  const bool block = lookup.level == Level::block;
  // The rules see the company name as the record has it, not the `carrier` text passed in, which
  // is only shown.
  const CarrierVerdict verdict = carrier_line_type(rules, record.company, record.ctype);
  std::string source = block ? "block" : "exchange";
  // A rule's pattern is added to the source, as in "block + rule 'TWILIO'"; when the carrier type
  // decided, the source is just "block" or "exchange".
  if (!verdict.rule.empty()) source += " + rule '" + verdict.rule + "'";

  ClassifyResult result = make_result(e164, Country::us, verdict.line_type, std::move(source));
  result.carrier = std::move(carrier);
  result.carrier_type = record.ctype;
  result.carrier_raw = record.company;
  result.ocn = record.ocn;
  result.rate_center = record.rc;
  result.state = record.region;
  // A block record for 404-234 and '2' gives "404-234-2xxx". An exchange record covers all ten
  // blocks, so the digit becomes an x: "404-234-xxxx".
  result.block = fmt::format("{}-{:03}-{}xxx", number.npa, number.nxx, block ? number.x : 'x');
  return result;
}

// Pending and not unknown, because a failed lookup says nothing about the number itself.
ClassifyResult database_busy(const NanpNumber& number, std::string_view error) {
  return make_result("+1" + number.digits, Country::us, LineType::pending,
                     fmt::format("number database busy ({})", error));
}

}  // namespace qm::phonetype
