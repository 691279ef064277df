/*
 * Reduces a written phone number to a country and its national digits. The text is first cleaned
 * of an extension, foreign digits and a spreadsheet's decimal tail, then tested against one
 * reading after another, and the first that applies returns. The order therefore carries meaning:
 * explicit international prefixes come first, then bare country codes, hinted and trunk-0 forms,
 * the Czech plan, and last the North American fallback. A hint opens its own country's readings
 * and closes those reserved for numbers without one.
 */
#include "app/phonetype/normalize.h"

#include <array>

#include <unicode/uchar.h>

#include "common/regex.h"
#include "common/text.h"
#include "common/utf8.h"

namespace qm::phonetype {
namespace {

// Matches only at the end of the text and at most six digits. It must go before the digits are
// collected, or "ext. 45" would add 45 to the number.
const Regex EXTENSION(R"((?i)\s*(?:ext\.?|extension|x|#|;ext=)\s*\d{1,6}\s*$)");
// A number cell saved as a decimal: in 14042341567.0 the last 0 would otherwise count as a twelfth
// digit.
const Regex SPREADSHEET_NUMBER(R"(^(\+?\d{9,15})\.0+$)");
const Regex LEADING_PLUS(R"(^[\s(\[]*\+)");

// `lengths` holds the two accepted sizes of the national number; a plan with a single size repeats
// it.
struct Plan {
  Country country;
  std::string_view code;
  std::array<std::size_t, 2> lengths;
};

// Numbers written with an international prefix; the North American plan is the fallback.
constexpr std::array<Plan, 2> PREFIXED_PLANS = {{
    {Country::gb, "44", {9, 10}},
    {Country::au, "61", {9, 9}},
}};

bool first_in(std::string_view digits, std::string_view allowed) {
  return !digits.empty() && allowed.find(digits.front()) != std::string_view::npos;
}

// The count is capped because `substr` throws when it starts past the end.
std::string drop(std::string_view digits, std::size_t count) {
  return std::string(digits.substr(std::min(count, digits.size())));
}

// The national number after a country code of two digits written without a prefix, whose trunk 0
// may follow it.
std::string after_code(std::string_view digits) { return drop(digits, digits[2] == '0' ? 3 : 2); }

// Only upper-cased: a hint with blanks names no country.
std::string upper_ascii(std::string_view hint) {
  std::string upper(hint);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  // Canada shares the North American plan, so later tests need to know only "US".
  return upper == "CA" ? "US" : upper;
}

}  // namespace

std::string ascii_digits(std::string_view text) {
  if (utf8::is_ascii(text)) return std::string(text);
  std::string out;
  out.reserve(text.size());
  while (!text.empty()) {
    const utf8::Decoded decoded = utf8::decode(text);
    const auto c = static_cast<UChar32>(decoded.code_point);
    const int type = u_getIntPropertyValue(c, UCHAR_NUMERIC_TYPE);
    const double value = u_getNumericValue(c);
    // Superscripts and circled digits have the type DIGIT, not DECIMAL, so both are accepted.
    // Fractions and other numerals have neither type and are copied unchanged.
    if (decoded.valid && (type == U_NT_DECIMAL || type == U_NT_DIGIT) && value >= 0 && value <= 9) {
      out += static_cast<char>('0' + static_cast<int>(value));
    } else {
      out.append(text.substr(0, decoded.size));
    }
    text.remove_prefix(decoded.size);
  }
  return out;
}

Normalized normalize(std::string_view raw, std::string_view hint_text) {
  const std::string hint = upper_ascii(hint_text);
  const bool no_hint = hint.empty();

  std::string text = ascii_digits(EXTENSION.replace_first(text::trim(raw), ""));
  if (const auto cell = SPREADSHEET_NUMBER.full_match(text)) text = std::string((*cell)[1]);

  std::string d;
  for (const char c : text) {
    if (text::is_ascii_digit(c)) d += c;
  }
  const auto none = [&] { return Normalized{Country::none, d}; };

  const bool plus = LEADING_PLUS.match(text).has_value();
  std::string prefixed = plus ? "+" + d : d;
  // Counts the digits of `d` that stand before the country code: none after a plus, since `d`
  // never holds it, two for 00 and three for 011.
  std::size_t lead = plus ? 0 : 2;
  // Thirteen digits are required because 011 followed by 44 can also open a British local number:
  // 01144960018 has eleven and is left for the trunk-0 rule below.
  if (!plus && prefixed.starts_with("011") && d.size() >= 13 &&
      (d.substr(3, 2) == "44" || d.substr(3, 2) == "61")) {
    prefixed = "00" + prefixed.substr(3);
    lead = 3;
  }

  for (const Plan& plan : PREFIXED_PLANS) {
    if (!prefixed.starts_with("+" + std::string(plan.code)) &&
        !prefixed.starts_with("00" + std::string(plan.code))) {
      continue;
    }
    std::string national = drop(d, lead + plan.code.size());
    // Removes a trunk 0 kept after the country code: +44 (0)20 7946 0018 leaves 02079460018, then
    // 2079460018.
    if (national.starts_with("0")) national.erase(0, 1);
    // Australian service numbers begin with 1 and vary in length, so their size is not checked
    // here.
    const bool fits = national.size() == plan.lengths[0] || national.size() == plan.lengths[1] ||
                      (plan.country == Country::au && national.starts_with("1"));
    return fits ? Normalized{plan.country, national} : none();
  }

  if (!plus) {
    if (d.starts_with("44") && d.size() >= 11 && d.size() <= 13 && (no_hint || hint == "GB")) {
      return {Country::gb, after_code(d)};
    }
    if (d.starts_with("61") && d.size() == 11 && (no_hint || hint == "AU")) {
      return {Country::au, after_code(d)};
    }
    if (hint == "GB" && first_in(d, "1235789") && d.size() == 10) return {Country::gb, d};
    if (hint == "AU" && first_in(d, "234578") && d.size() == 9) return {Country::au, d};
  }

  if (hint == "AU") {
    const bool service = d.starts_with("1300") || d.starts_with("1800") || d.starts_with("1900") ||
                         d.starts_with("1901") || d.starts_with("1902");
    if ((service && d.size() == 10) || (d.starts_with("13") && d.size() == 6)) {
      return {Country::au, d};
    }
  }

  // A single leading 0 is a trunk prefix, and without a hint the length picks the country: eleven
  // digits are British, ten Australian.
  if (d.starts_with("0") && !text.starts_with("+") && !d.starts_with("00")) {
    if (hint == "GB" || (no_hint && d.size() == 11)) {
      return d.size() == 10 || d.size() == 11 ? Normalized{Country::gb, drop(d, 1)} : none();
    }
    if (hint == "AU" || (no_hint && d.size() == 10)) {
      return d.size() == 10 ? Normalized{Country::au, drop(d, 1)} : none();
    }
  }

  if (text.starts_with("+420") || text.starts_with("00420") ||
      (d.starts_with("420") && d.size() == 12)) {
    std::string national = drop(d, text.starts_with("00420") ? 5 : 3);
    return national.size() == 9 ? Normalized{Country::cz, national} : none();
  }
  if (hint == "CZ" && d.size() == 9) return {Country::cz, d};

  if (text.starts_with("+") && !text.starts_with("+1")) return none();
  if (text.starts_with("00") && !text.starts_with("001")) return none();
  // Leaves the 1 of 001 in place, so the next line can strip it as it does for +1.
  if (text.starts_with("001")) d.erase(0, 2);
  if (d.size() == 11 && d.starts_with("1")) d.erase(0, 1);
  return d.size() == 10 ? Normalized{Country::us, d} : none();
}

}  // namespace qm::phonetype
