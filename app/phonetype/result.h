// The answer of the line-type check for one number, and the closed sets that it is made of.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "common/json.h"

namespace qm::phonetype {

// The nine stored line types, in their stored order, then `pending`: a number that cannot be told
// yet, which callers keep for a later pass.
enum class LineType {
  mobile,
  landline,
  voip,
  tollfree,
  pager,
  premium,
  other,
  unknown,
  invalid,
  pending
};

inline constexpr std::array<std::string_view, 9> LINE_TYPES = {
    "mobile", "landline", "voip", "tollfree", "pager", "premium", "other", "unknown", "invalid"};

std::string_view name_of(LineType type);

// One of the nine stored names (not "pending"); nothing for any other text.
std::optional<LineType> parse_line_type(std::string_view name);

// The numbering plans that are told apart. `none` is a number of no supported country.
enum class Country { none, us, gb, au, cz };

// "US", "GB", "AU", "CZ"; empty for none.
std::string_view code_of(Country country);

struct ClassifyResult {
  // "+", the country code and the national digits; empty for an invalid number and for a number
  // of no supported country.
  std::string e164;
  Country country = Country::none;
  LineType line_type = LineType::unknown;
  // The carrier's brand and its type "W", "C", "I" or empty; both empty without a carrier record.
  std::string carrier;
  std::string carrier_type;
  // How the answer was reached.
  std::string source;

  // Only on an answer taken from a carrier record: its name as stored, operating company number,
  // rate centre and range ("404-234-1xxx", or "404-234-xxxx" for a whole exchange).
  std::optional<std::string> carrier_raw;
  std::optional<std::string> ocn;
  std::optional<std::string> rate_center;
  // On such an answer, and on one for an area code outside the United States and Canada.
  std::optional<std::string> state;
  std::optional<std::string> block;

  // Whether text messages reach it.
  bool sms() const { return line_type == LineType::mobile; }

  bool operator==(const ClassifyResult&) const = default;
};

// The one way answers are made: an invalid number keeps no E.164 form.
ClassifyResult make_result(std::string e164, Country country, LineType type,
                           std::string source = {});

// The keys e164, country (null for none), line_type, sms, carrier, carrier_type, source, then
// those of the optional fields that are present, in that order.
json::Object to_json(const ClassifyResult& result);

}  // namespace qm::phonetype
