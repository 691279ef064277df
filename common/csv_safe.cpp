/*
 * Tests how a cell starts against a fixed list, then lets number-like cells through by a pattern
 * that must match the whole cell.
 */
#include "common/csv_safe.h"

#include <array>

#include "common/regex.h"

namespace qm::csv {
namespace {

constexpr std::array<std::string_view, 10> FORMULA_STARTS = {
    "=", "+", "-", "@", "\t", "\r", "\uFF1D", "\uFF0B", "\uFF0D", "\uFF20"};

}  // namespace

std::string csv_safe(std::string_view cell) {
  static const Regex NUMERIC_CELL(R"((?i)[+-]?[\d\s().-]+(?:\s*(?:ext\.?|x|#)\s*\d{1,6})?\n?)");
  bool formula = false;
  for (const std::string_view start : FORMULA_STARTS) formula = formula || cell.starts_with(start);
  // -5 passes the pattern and stays; -5+A1 fails at the second sign and becomes '-5+A1.
  if (!formula || NUMERIC_CELL.full_match(cell)) return std::string(cell);
  return "'" + std::string(cell);
}

}  // namespace qm::csv
