// Numbers from and to text, the same in every locale.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qm::number {

// An optional sign and ASCII digits, nothing around them. Nothing when it does not fit.
std::optional<std::int64_t> parse_integer(std::string_view text);

// As `parse_integer`, but a number that does not fit gives the nearest one that does.
std::optional<std::int64_t> parse_saturated(std::string_view text);

// An optional sign, ASCII digits with an optional point, and an optional exponent, nothing around
// them. A number that is too large is infinite.
std::optional<double> parse_real(std::string_view text);

// Cuts toward zero and stops at the ends of the range; not-a-number gives 0.
std::int64_t truncate(double value);

// The nearest integer; an exact half goes to the even neighbour.
std::int64_t round(double value);

// Likewise to `decimals` places.
double round(double value, int decimals);

// 1234567 as "1,234,567".
std::string with_commas(std::int64_t value);

}  // namespace qm::number
