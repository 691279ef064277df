// Pasted text and uploaded CSV files to raw phone values. Pure functions, safe on any thread;
// each takes time in proportion to its input, whatever that holds.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace qm::validation {

// The phone numbers in pasted text, as written, in order, duplicates kept: pieces between runs of
// CR, LF, ",", ";", tab and "|", and in them the tokens of an optional "+" or "00", an optional
// "(", a digit, five or more digits, blanks or "().-/", and a digit. A token of more than 13
// digits with "/" whose parts all have 7 digits gives its parts; runs of 10 or 11 digits between
// blanks give each run; a date gives nothing. The views point into `text`.
void extract_numbers(std::string_view text, const std::function<void(std::string_view)>& visit);
std::vector<std::string_view> extract_numbers(std::string_view text);

// A number as it is kept until it is classified: trimmed, and cut to its first 64 characters.
inline constexpr std::size_t RAW_LENGTH = 64;
std::string raw_number(std::string_view value);

// Whether a value holds 9 to 14 digits.
bool phoneish(std::string_view value);

// One row of a CSV text, its cells as the reader gave them; valid during the visit only.
using CsvRow = std::span<const std::string_view>;

// The most cells a row of an upload may have: its export repeats every row to the widest.
inline constexpr std::size_t MAX_COLUMNS = 500;

// A row of more than MAX_COLUMNS cells. The reading holds no more than those while it counts the
// rest, so that a row of millions of cells costs no more memory than any other.
class TooManyColumns : public std::runtime_error {
 public:
  explicit TooManyColumns(std::size_t cells);
  std::size_t width;  // the row's cells
};

// The rows of a CSV text that hold a cell that is not blank. CRs alone end lines; the delimiter
// (",", ";", tab or "|") is guessed from the first 20,000 characters, a comma when it cannot be.
// The same text always gives the same rows. `visit` returns false to stop the reading. Throws
// TooManyColumns at the first such row, which is not visited; blank rows are never too wide.
void read_csv_text(std::string_view text, const std::function<bool(CsvRow)>& visit);
std::vector<std::vector<std::string>> read_csv_text(std::string_view text);

struct PhoneColumn {
  std::optional<std::size_t> column;
  bool header = false;
};

// The column of the phone numbers and whether the first row is a header row. Looks at the first
// 201 rows only; `rows` may hold more.
PhoneColumn find_phone_column(std::span<const std::vector<std::string>> rows);

// How many rows find_phone_column looks at.
inline constexpr std::size_t PHONE_COLUMN_ROWS = 201;

}  // namespace qm::validation
