/*
 * Builds a lead's address from two cells of a row: a JSON object in one and a free-text line in
 * the other. split_address has the object parsed first, returns it at once when it is complete
 * enough, and otherwise reads the line and takes over just the parts the object lacks. Region
 * names go through one lookup table, built on first use.
 */
#include "app/clean_leads/address.h"

#include <utility>

#include "common/json.h"
#include "common/text.h"

namespace qm::clean_leads {
namespace {

// Keys must be in lower case, since region_code lowers the name before the lookup. Codes may
// repeat: "washington" and "western australia" both give "WA".
const text::Map<std::string_view>& state_codes() {
  static const text::Map<std::string_view> CODES = {
      // United States
      {"alabama", "AL"},
      {"alaska", "AK"},
      {"arizona", "AZ"},
      {"arkansas", "AR"},
      {"california", "CA"},
      {"colorado", "CO"},
      {"connecticut", "CT"},
      {"delaware", "DE"},
      {"florida", "FL"},
      {"georgia", "GA"},
      {"hawaii", "HI"},
      {"idaho", "ID"},
      {"illinois", "IL"},
      {"indiana", "IN"},
      {"iowa", "IA"},
      {"kansas", "KS"},
      {"kentucky", "KY"},
      {"louisiana", "LA"},
      {"maine", "ME"},
      {"maryland", "MD"},
      {"massachusetts", "MA"},
      {"michigan", "MI"},
      {"minnesota", "MN"},
      {"mississippi", "MS"},
      {"missouri", "MO"},
      {"montana", "MT"},
      {"nebraska", "NE"},
      {"nevada", "NV"},
      {"new hampshire", "NH"},
      {"new jersey", "NJ"},
      {"new mexico", "NM"},
      {"new york", "NY"},
      {"north carolina", "NC"},
      {"north dakota", "ND"},
      {"ohio", "OH"},
      {"oklahoma", "OK"},
      {"oregon", "OR"},
      {"pennsylvania", "PA"},
      {"rhode island", "RI"},
      {"south carolina", "SC"},
      {"south dakota", "SD"},
      {"tennessee", "TN"},
      {"texas", "TX"},
      {"utah", "UT"},
      {"vermont", "VT"},
      {"virginia", "VA"},
      {"washington", "WA"},
      {"west virginia", "WV"},
      {"wisconsin", "WI"},
      {"wyoming", "WY"},
      {"district of columbia", "DC"},
      // Canada
      {"alberta", "AB"},
      {"british columbia", "BC"},
      {"manitoba", "MB"},
      {"new brunswick", "NB"},
      {"newfoundland and labrador", "NL"},
      {"nova scotia", "NS"},
      {"northwest territories", "NT"},
      {"nunavut", "NU"},
      {"ontario", "ON"},
      {"prince edward island", "PE"},
      {"quebec", "QC"},
      {"québec", "QC"},
      {"saskatchewan", "SK"},
      {"yukon", "YT"},
      // Australia
      {"new south wales", "NSW"},
      {"victoria", "VIC"},
      {"queensland", "QLD"},
      {"western australia", "WA"},
      {"south australia", "SA"},
      {"tasmania", "TAS"},
      {"northern territory", "NT"},
      {"australian capital territory", "ACT"},
  };
  return CODES;
}

// A member as text: empty for arrays, objects and the values that count as unset.
std::string member_text(const json::Value& value) {
  // A number such as 78701 becomes the text "78701", while 0 and false count as unset and give an
  // empty part.
  if (value.is_array() || value.is_object() || !json::is_set(value)) return {};
  return std::string(text::trim(json::to_text(value)));
}

std::string without_blanks(std::string_view text) {
  std::string out(text);
  // Only the plain space goes, so "M5V 2T6" and "M5V2T6" compare equal.
  std::erase(out, ' ');
  return out;
}

}  // namespace

std::optional<std::string_view> region_code(std::string_view name) {
  const auto& codes = state_codes();
  const auto found = codes.find(text::lower(name));
  if (found == codes.end()) return std::nullopt;
  return found->second;
}

std::optional<Address> read_address_object(std::string_view cell) {
  if (cell.empty()) return std::nullopt;
  const std::optional<json::Object> object = json::parse_object(cell);
  if (!object) return std::nullopt;
  // One usable member of any name but "country" is enough: {"borough":"Queens"} yields an Address
  // with four empty parts, which split_address then fills from the line.
  const bool usable = std::ranges::any_of(*object, [](const auto& member) {
    const json::Value& value = member.value();
    if (member.key() == "country" || value.is_array() || value.is_object()) return false;
    return value.is_string() ? !text::trim(value.get_string()).empty() : json::is_set(value);
  });
  if (!usable) return std::nullopt;
  const auto text_of = [&](std::string_view key) {
    return member_text(json::member(*object, key));
  };
  std::string state = text_of("state");
  // Codes are not keys of the table, so "tx" finds nothing and stays as written, while "New York"
  // becomes "NY".
  if (const auto code = region_code(state)) state = *code;
  return Address{text_of("street"), text_of("city"), std::move(state), text_of("postal_code")};
}

Address split_address(const RawRow& row) {
  std::optional<Address> object = read_address_object(pick(row, Field::complete_address));
  // The line is read only where it can count.
  if (!object) return read_address_line(pick(row, Field::address));
  // Street, city and postal code together settle the matter, whatever the state holds, and spare
  // the parsing of the line.
  if (!object->street.empty() && !object->city.empty() && !object->postal_code.empty()) {
    return std::move(*object);
  }
  Address line = read_address_line(pick(row, Field::address));
  // Different postal codes, or none in the line, mean that the cells may describe different
  // places, so nothing is mixed: with 10001 in the object and 10002 in the line, an empty street
  // stays empty.
  if (!object->postal_code.empty() &&
      (line.postal_code.empty() ||
       without_blanks(line.postal_code) != without_blanks(object->postal_code))) {
    return std::move(*object);
  }
  // Only empty parts are filled, so the object's "M5V 2T6" is kept over the line's "M5V2T6".
  const auto fill = [](std::string& part, std::string& from_line) {
    if (part.empty()) part = std::move(from_line);
  };
  fill(object->street, line.street);
  fill(object->city, line.city);
  fill(object->state, line.state);
  fill(object->postal_code, line.postal_code);
  return std::move(*object);
}

}  // namespace qm::clean_leads
