/*
 * Turns a phone number as written into "+", calling code and national digits, with a mark for
 * toll-free numbers. normalize_phone folds the text, cuts off an extension and gathers the digits,
 * then by_rules picks the rules of the country. The cleaned text travels along with the digits
 * because only it still shows a leading "+". An empty Phone means the number was refused. The
 * rules are templates so that ASCII digits and those of other scripts go through the same steps.
 */
#include "app/clean_leads/phone.h"

#include <algorithm>
#include <iterator>
#include <optional>

#include "app/clean_leads/scan.h"
#include "common/text.h"
#include "common/utf8.h"

namespace qm::clean_leads {
namespace {

// The digits of a number: ASCII ones in a std::string, those of any script in a
// std::u32string. Rules name ASCII digits only, which other scripts never match.
template <class Digits>
bool starts_with(const Digits& digits, std::string_view prefix) {
  return digits.size() >= prefix.size() &&
         std::equal(prefix.begin(), prefix.end(), digits.begin(), [](char a, auto b) {
           return static_cast<char32_t>(static_cast<unsigned char>(a)) == static_cast<char32_t>(b);
         });
}

std::string text_of(const std::string& digits) { return digits; }

// Digits of other scripts are written out as they are, not changed to ASCII.
std::string text_of(const std::u32string& digits) {
  std::string out;
  for (const char32_t digit : digits) utf8::append(out, digit);
  return out;
}

bool ends_with_ignoring_case(std::string_view text, std::string_view ending) {
  return text.size() >= ending.size() &&
         text::equals_ignoring_case(text.substr(text.size() - ending.size()), ending);
}

// `text` without a trailing extension: white space, a marker (ext, ext., extension, x or #, in
// any case), white space, one to six digits and white space at the end.
std::string_view without_extension(std::string_view text) {
  std::string_view rest = text.substr(0, scan::spaces_before(text, text.size()));
  std::size_t digits = 0;
  // Counting stops at seven digits, which is enough to know that the tail is too long for an
  // extension.
  for (std::optional<utf8::Decoded> last;
       digits <= 6 && scan::is_digit(last = scan::last_character(rest));) {
    rest.remove_suffix(last->size);
    ++digits;
  }
  if (digits == 0 || digits > 6) return text;
  rest = rest.substr(0, scan::spaces_before(rest, rest.size()));
  // No marker is the ending of another, so their order does not matter. "212-555-0123 ext 12"
  // becomes "212-555-0123".
  for (const std::string_view marker : {"extension", "ext.", "ext", "x", "#"}) {
    if (ends_with_ignoring_case(rest, marker)) {
      rest.remove_suffix(marker.size());
      return rest.substr(0, scan::spaces_before(rest, rest.size()));
    }
  }
  // Digits without a marker before them belong to the number itself, so nothing is cut.
  return text;
}

struct Plan {
  std::string_view calling_code;
  std::array<std::size_t, 2> lengths;  // allowed lengths of the national significant number
};

template <class Digits>
Phone national(Digits digits, std::string_view cleaned, std::string_view country) {
  const bool australia = country == "au";
  // Australia has a single allowed length, given twice to fill the pair.
  const Plan plan = australia ? Plan{"61", {9, 9}} : Plan{"44", {9, 10}};
  const auto allowed = [&](std::size_t length) {
    return length == plan.lengths[0] || length == plan.lengths[1];
  };
  const bool plus = cleaned.starts_with('+');
  const bool international = plus || cleaned.starts_with("00");
  const std::string code(plan.calling_code);

  // A "+" with another country's code is refused before any digits are taken off.
  if (plus && !starts_with(digits, code)) return {};
  if (starts_with(digits, "00" + code)) digits.erase(0, 2);
  // Drops the trunk zero of "+44 (0)20 7946 0000": 4402079460000 becomes 442079460000. This is
  // done only for numbers written as international.
  if (starts_with(digits, code + "0") && international) digits.erase(code.size(), 1);
  // Six-digit 13 numbers and ten-digit 1300 or 1800 numbers make 8 or 12 digits with the code.
  // "+61 1300 123 456" loses its 61 here so that the next test can take it.
  if (australia && starts_with(digits, "61") && international &&
      (digits.size() == 8 || digits.size() == 12)) {
    const Digits after(digits.substr(2));
    if (starts_with(after, "1300") || starts_with(after, "1800") || starts_with(after, "13")) {
      digits = after;
    }
  }
  // Must come before the general rules, which want exactly nine digits after the code or a leading
  // zero and would refuse these.
  if (australia &&
      ((digits.size() == 10 && (starts_with(digits, "1300") || starts_with(digits, "1800"))) ||
       (digits.size() == 6 && starts_with(digits, "13")))) {
    return {"+61" + text_of(digits), true};
  }

  Digits significant;
  // The prefix test comes first and so keeps the subtraction from wrapping on short numbers.
  if (starts_with(digits, code) && allowed(digits.size() - code.size())) {
    significant = digits.substr(code.size());
  } else if (starts_with(digits, "0") && allowed(digits.size() - 1)) {
    // "0412 345 678" leaves nine digits and gives "+61412345678".
    significant = digits.substr(1);
  } else {
    return {};
  }
  const bool toll_free = australia ? starts_with(significant, "1800") ||
                                         starts_with(significant, "1300") ||
                                         starts_with(significant, "13")
                                   : starts_with(significant, "80");
  return {"+" + code + text_of(significant), toll_free};
}

template <class Digits>
Phone north_american(Digits digits, std::string_view cleaned) {
  // A number written as international for another country is no North American one, even when
  // its digits happen to number ten.
  if (cleaned.starts_with('+') && !starts_with(digits, "1")) return {};
  if (digits.size() == 11 && starts_with(digits, "1")) digits.erase(0, 1);
  if (digits.size() != 10) return {};
  const auto is_zero_or_one = [](auto digit) { return digit == '0' || digit == '1'; };
  // Neither the area code nor the three digits after it may begin with 0 or 1, so "(123) 456-7890"
  // is refused although it has ten digits.
  if (is_zero_or_one(digits[0]) || is_zero_or_one(digits[3])) return {};
  const std::string number = text_of(digits);
  const std::string_view area = std::string_view(number).substr(0, 3);
  return {"+1" + number, std::ranges::find(TOLL_FREE, area) != TOLL_FREE.end()};
}

template <class Digits>
Phone by_rules(Digits digits, std::string_view cleaned, std::string_view country) {
  if (digits.empty()) return {};
  if (country == "gb" || country == "au") return national(std::move(digits), cleaned, country);
  return north_american(std::move(digits), cleaned);
}

}  // namespace

Phone normalize_phone(std::string_view raw, std::string_view country) {
  const bool ascii = utf8::is_ascii(raw);
  // `cleaned` is a view into this string or into `raw`, so the string must live to the end of the
  // function. ASCII text is not changed by NFKC and skips it.
  const std::string normal = ascii ? std::string() : text::nfkc(raw);
  const std::string_view cleaned = text::trim(without_extension(ascii ? raw : normal));
  // Tested again after folding: full-width digits have become ASCII by now and take this path.
  if (utf8::is_ascii(cleaned)) {
    std::string digits;
    std::ranges::copy_if(cleaned, std::back_inserter(digits), text::is_ascii_digit);
    return by_rules(std::move(digits), cleaned, country);
  }
  // Reached when something outside ASCII remains, such as a long dash or digits of another script;
  // whatever is not a digit is dropped.
  std::u32string digits;
  for (const char32_t c : utf8::CodePoints(cleaned)) {
    if (scan::is_digit(c)) digits += c;
  }
  return by_rules(std::move(digits), cleaned, country);
}

}  // namespace qm::clean_leads
