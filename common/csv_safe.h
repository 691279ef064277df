// CSV for spreadsheets: cells that a spreadsheet would run as a formula are defused.
#pragma once

#include <string>
#include <string_view>

#include "common/csv.h"

namespace qm::csv {

// The cell with an apostrophe in front when it begins with = + - @, a tab, a carriage return or
// a full-width = + - @, unless the whole cell reads as a phone number (sign, digits, blanks,
// "().-", and an optional extension); otherwise the cell unchanged.
std::string csv_safe(std::string_view cell);

// A Writer whose every cell passes csv_safe: commas, quotes where needed, CRLF.
class SafeWriter {
 public:
  explicit SafeWriter(std::string& out) : writer_(out) {}

  void add(std::string_view cell) { writer_.add(csv_safe(cell)); }
  void end_row() { writer_.end_record(); }

  template <class Range>
  void writerow(const Range& cells) {
    for (const auto& cell : cells) add(cell);
    end_row();
  }

 private:
  Writer writer_;
};

}  // namespace qm::csv
