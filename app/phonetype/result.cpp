#include "app/phonetype/result.h"

#include <algorithm>

namespace qm::phonetype {

std::string_view name_of(LineType type) {
  if (type == LineType::pending) return "pending";
  return LINE_TYPES[static_cast<std::size_t>(type)];
}

std::optional<LineType> parse_line_type(std::string_view name) {
  const auto found = std::ranges::find(LINE_TYPES, name);
  if (found == LINE_TYPES.end()) return std::nullopt;
  return static_cast<LineType>(found - LINE_TYPES.begin());
}

std::string_view code_of(Country country) {
  switch (country) {
    case Country::us:
      return "US";
    case Country::gb:
      return "GB";
    case Country::au:
      return "AU";
    case Country::cz:
      return "CZ";
    case Country::none:
      break;
  }
  return "";
}

ClassifyResult make_result(std::string e164, Country country, LineType type, std::string source) {
  ClassifyResult result;
  if (type != LineType::invalid) result.e164 = std::move(e164);
  result.country = country;
  result.line_type = type;
  result.source = std::move(source);
  return result;
}

json::Object to_json(const ClassifyResult& result) {
  json::Object object{
      {"e164", result.e164},
      {"country",
       result.country == Country::none ? json::Value() : json::Value(code_of(result.country))},
      {"line_type", name_of(result.line_type)},
      {"sms", result.sms()},
      {"carrier", result.carrier},
      {"carrier_type", result.carrier_type},
      {"source", result.source},
  };
  const auto add = [&](const char* key, const std::optional<std::string>& value) {
    if (value) object[key] = *value;
  };
  add("carrier_raw", result.carrier_raw);
  add("ocn", result.ocn);
  add("rate_center", result.rate_center);
  add("state", result.state);
  add("block", result.block);
  return object;
}

}  // namespace qm::phonetype
