// The readers of pasted text and uploaded CSV files of phone numbers, on any bytes. Every number
// found is a piece of the text that holds a digit; every row read holds a cell that is not blank
// and no more cells than an upload may have; the phone column, when one is found, is a column of
// the rows.
#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/server/validation/input.h"
#include "common/text.h"
#include "fuzz/expect.h"

namespace {

bool blank(std::string_view cell) { return qm::text::trim(cell).empty(); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  for (const std::string_view number : qm::validation::extract_numbers(text)) {
    qm::fuzz::expect(!number.empty() && number.data() >= text.data() &&
                         number.data() + number.size() <= text.data() + text.size(),
                     "a number is a piece of the text");
    qm::fuzz::expect(std::ranges::any_of(number, [](unsigned char c) { return std::isdigit(c); }),
                     "a number holds a digit");
    qm::validation::phoneish(number);
  }

  std::vector<std::vector<std::string>> rows;
  try {
    rows = qm::validation::read_csv_text(text);
  } catch (const qm::validation::TooManyColumns& row) {
    qm::fuzz::expect(row.width > qm::validation::MAX_COLUMNS, "a row too wide is too wide");
    return 0;
  }
  std::size_t width = 0;
  for (const auto& row : rows) {
    qm::fuzz::expect(!std::ranges::all_of(row, blank), "a row holds a cell that is not blank");
    qm::fuzz::expect(row.size() <= qm::validation::MAX_COLUMNS, "no row is too wide");
    width = std::max(width, row.size());
  }
  const auto column = qm::validation::find_phone_column(rows).column;
  qm::fuzz::expect(!column || *column < width, "the phone column is a column of the rows");
  return 0;
}
