/*
 * Decides how single values look in a download: which cells get an apostrophe in front, what a
 * line type is called for people and for the CRM, and how a phone is written. The functions keep
 * no state and read only constant tables. SafeWriter joins the cell rule to the CSV writer, so
 * that a cell is defused first and quoted afterwards.
 */
#include "app/server/leads/export_format.h"

#include <algorithm>
#include <array>
#include <utility>

#include "app/phonetype/normalize.h"
#include "common/regex.h"
#include "common/text.h"
#include "common/utf8.h"

namespace qm::leads {
namespace {

constexpr std::array<char32_t, 10> FORMULA_TRIGGERS = {
    U'=', U'+', U'-', U'@', U'\t', U'\r', U'\uFF1D', U'\uFF0B', U'\uFF0D', U'\uFF20'};

// A plain number or phone number, with an optional extension.
const Regex NUMERIC_CELL(R"((?i)^[+\-]?[\d\s().\-]+(?:\s*(?:ext\.?|x|#)\s*\d{1,6})?$)");

constexpr std::array<std::pair<std::string_view, std::string_view>, 9> LINE_LABEL = {{
    {"mobile", "Mobile"},
    {"landline", "Landline"},
    {"voip", "VoIP"},
    {"tollfree", "Toll-free"},
    {"pager", "Pager"},
    {"premium", "Premium"},
    {"other", "Other"},
    {"unknown", "Unknown"},
    {"invalid", "Invalid"},
}};

// There is no default case, so a compiler that warns about unhandled enum values points here when
// a country is added. The empty result for none is not used by clean_phone, which returns before
// asking.
std::string_view calling_code(phonetype::Country country) {
  switch (country) {
    case phonetype::Country::us:
      return "1";
    case phonetype::Country::gb:
      return "44";
    case phonetype::Country::au:
      return "61";
    case phonetype::Country::cz:
      return "420";
    case phonetype::Country::none:
      break;
  }
  return {};
}

}  // namespace

std::string csv_safe(std::string_view cell) {
  if (cell.empty()) return {};
  // The first character is decoded rather than read as a byte, because the full-width signs take
  // several bytes in UTF-8.
  const char32_t first = utf8::decode(cell).code_point;
  if (std::find(FORMULA_TRIGGERS.begin(), FORMULA_TRIGGERS.end(), first) ==
      FORMULA_TRIGGERS.end()) {
    return std::string(cell);
  }
  // A leading sign is fine in a number: "-12.50" stays as it is, while "-1+2" gets the apostrophe
  // because a second plus does not fit the pattern. An extension may have up to six digits.
  if (NUMERIC_CELL.found_in(cell)) return std::string(cell);
  return "'" + std::string(cell);
}

void SafeWriter::writerow(std::initializer_list<std::string_view> cells) {
  for (const std::string_view cell : cells) add(cell);
  end_row();
}

std::string_view line_label(std::string_view line_type) {
  for (const auto& [type, label] : LINE_LABEL) {
    if (type == line_type) return label;
  }
  // "pending" has no entry in the table, so it ends here like an unknown text.
  return {};
}

std::string ghl_tag(std::string_view line_type) {
  if (line_type == "mobile") return std::string(GHL_TAG);
  if (line_type == "landline" || line_type == "voip") return std::string(line_type);
  if (line_type.empty() || line_type == "pending") return "unchecked";
  return std::string(line_type);
}

std::string clean_phone(std::string_view raw) {
  // "020 7946 0018" is recognised as British with the digits 2079460018, without the leading zero,
  // and so becomes "+442079460018".
  const phonetype::Normalized number = phonetype::normalize(raw);
  if (number.country == phonetype::Country::none) return std::string(text::trim(raw));
  return "+" + std::string(calling_code(number.country)) + number.digits;
}

}  // namespace qm::leads
