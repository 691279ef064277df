// What the downloads share: cells defused against spreadsheet formulas, line-type labels and CRM
// tags, and phones in international form. Pure; any thread.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include "common/csv.h"

namespace qm::leads {

// The CRM tag of a mobile number.
inline constexpr std::string_view GHL_TAG = "mobile-verified";

// The cell as written: with an apostrophe in front when it begins with a character that a
// spreadsheet reads as the start of a formula (= + - @, tab, carriage return, or their full-width
// forms) and is not a plain number or phone number; otherwise unchanged.
std::string csv_safe(std::string_view cell);

// A CSV writer (comma, quotes where needed, CRLF) whose every cell passes csv_safe. Appends to a
// buffer that the caller owns.
class SafeWriter {
 public:
  explicit SafeWriter(std::string& out) : writer_(out) {}

  void writerow(std::initializer_list<std::string_view> cells);
  void add(std::string_view cell) { writer_.add(csv_safe(cell)); }
  void end_row() { writer_.end_record(); }

 private:
  csv::Writer writer_;
};

// The label of a stored line type ("Mobile", "VoIP", …); empty for none, "pending" or another
// text.
std::string_view line_label(std::string_view line_type);

// The CRM tag: mobile-verified, landline or voip; "unchecked" for none or "pending"; else the
// type's own name.
std::string ghl_tag(std::string_view line_type);

// "+", the calling code and the national digits of a number of the North American plan, the UK,
// Australia or the Czech Republic; any other text trimmed, as it is.
std::string clean_phone(std::string_view raw);

}  // namespace qm::leads
