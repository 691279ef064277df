// The address line is read by hand, from its end, in the way these patterns would read it when
// searched with backtracking (\s and \d in the Unicode sense, [A-Z] in ASCII):
//
//   country   ,?\s*\b(United States|USA|US|Canada|Australia|United Kingdom|UK)\s*$
//   US        (?P<city>[^,]+),\s*(?P<state>[A-Z]{2})\s*(?P<zip>\d{5})?(?:-\d{4})?(?:,\s*USA?)?\s*$
//   bare      (?P<state>[A-Za-z][A-Za-z .]+?)\s+(?P<zip>\d{5})(?:-\d{4})?        (whole line)
//   CA        (?P<city>[^,]+),\s*(?P<state>[A-Z]{2})\s+(?P<zip>[A-Z]\d[A-Z]\s?\d[A-Z]\d)\s*$
//   AU        (?P<city>[^,]+?)\s+(?P<state>NSW|VIC|QLD|WA|SA|TAS|ACT|NT)\s+(?P<zip>\d{4})\s*$
//   GB        (?P<city>[^,]+?)\s+(?P<zip>[A-Z]{1,2}\d[A-Z\d]?\s*\d[A-Z]{2})\s*$
//
// The country name must begin a word, so that a town such as "COLUMBUS" keeps its last letters.
// Each pattern can end the line in one way only, so reading from the end finds the leftmost
// match in time linear in the line, where a backtracking search would take quadratic time on
// long lines that fail.
#include <array>
#include <optional>

#include "app/clean_leads/address.h"
#include "app/clean_leads/scan.h"
#include "common/regex.h"

namespace qm::clean_leads {
namespace {

using scan::first_character;
using scan::last_character;
using scan::spaces_after;
using scan::spaces_before;

constexpr std::array<std::string_view, 7> COUNTRIES = {
    "United States", "USA", "US", "Canada", "Australia", "United Kingdom", "UK"};

constexpr std::array<std::string_view, 8> AU_STATES = {"NSW", "VIC", "QLD", "WA",
                                                       "SA",  "TAS", "ACT", "NT"};

constexpr auto NONE = std::string_view::npos;

constexpr bool is_upper(char c) { return c >= 'A' && c <= 'Z'; }

bool is_word_character(const utf8::Decoded& c) {
  if (c.code_point < 0x80) {
    return text::is_ascii_alnum(static_cast<char>(c.code_point)) || c.code_point == '_';
  }
  static const Regex WORD(R"(\w)");
  std::string character;
  utf8::append(character, c.code_point);
  return WORD.full_match(character).has_value();
}

// A trailing country name that begins a word, with the white space and the one comma before it.
std::string_view without_country(std::string_view line) {
  const std::size_t end = spaces_before(line, line.size());
  const std::string_view head = line.substr(0, end);
  for (const std::string_view country : COUNTRIES) {
    if (!head.ends_with(country)) continue;
    const std::size_t name = end - country.size();
    if (const auto before = last_character(line.substr(0, name))) {
      if (is_word_character(*before)) return line;
    } else if (name > 0) {
      return line;  // invalid bytes: no word boundary can be told
    }
    std::size_t start = spaces_before(line, name);
    if (start > 0 && line[start - 1] == ',') --start;
    return line.substr(0, start);
  }
  return line;
}

// Reads the line forwards from `at`; every step gives false when the line does not go on so.
class Cursor {
 public:
  Cursor(std::string_view line, std::size_t at) : line_(line), at_(at) {}

  std::size_t at() const { return at_; }
  bool at_end() const { return at_ == line_.size(); }

  // Skips white space; true when there was some.
  bool spaces() {
    const std::size_t from = at_;
    at_ = spaces_after(line_, at_);
    return at_ > from;
  }

  bool literal(std::string_view text) {
    if (!line_.substr(at_).starts_with(text)) return false;
    at_ += text.size();
    return true;
  }

  bool upper() { return step(scan::is_upper); }
  bool digit() { return step(scan::is_digit); }
  bool space() { return step(scan::is_space); }

  // `count` digits; the cursor stays when there are fewer.
  bool digits(int count) {
    const std::size_t from = at_;
    for (int i = 0; i < count; ++i) {
      if (!digit()) {
        at_ = from;
        return false;
      }
    }
    return true;
  }

  std::string_view since(std::size_t from) const { return line_.substr(from, at_ - from); }

 private:
  bool step(bool (*fits)(const std::optional<utf8::Decoded>&)) {
    const auto next = first_character(line_.substr(at_));
    if (!fits(next)) return false;
    at_ += next->size;
    return true;
  }

  std::string_view line_;
  std::size_t at_;
};

// The street: what comes before the match, without a trailing run of commas and blanks.
std::string street_before(std::string_view line, std::size_t start) {
  const std::string_view street = line.substr(0, start);
  const std::size_t end = street.find_last_not_of(", ");
  return std::string(end == NONE ? std::string_view() : street.substr(0, end + 1));
}

// The start of the comma-free stretch that ends at `end`.
std::size_t stretch_start(std::string_view line, std::size_t end) {
  const std::size_t comma = line.rfind(',', end == 0 ? 0 : end - 1);
  return comma == NONE || comma >= end ? 0 : comma + 1;
}

Address city_match(std::string_view line, std::size_t start, std::size_t city_end,
                   std::string_view state, std::string_view zip) {
  return {street_before(line, start), std::string(text::trim(line.substr(start, city_end - start))),
          std::string(state), std::string(zip)};
}

// The part after the city's comma: "\s*[A-Z]{2}\s*(\d{5})?(-\d{4})?(,\s*USA?)?\s*$".
std::optional<std::pair<std::string_view, std::string_view>> us_tail(std::string_view line,
                                                                     std::size_t after_comma) {
  Cursor at(line, after_comma);
  at.spaces();
  const std::size_t state = at.at();
  if (!at.upper() || !at.upper()) return std::nullopt;
  const std::string_view state_code = at.since(state);
  at.spaces();
  const std::size_t zip = at.at();
  at.digits(5);
  const std::string_view zip_code = at.since(zip);
  if (at.literal("-") && !at.digits(4)) return std::nullopt;
  if (at.literal(",")) {
    at.spaces();
    if (!at.literal("US")) return std::nullopt;
    at.literal("A");
  }
  at.spaces();
  if (!at.at_end()) return std::nullopt;
  return std::pair{state_code, zip_code};
}

std::optional<Address> read_us(std::string_view line) {
  // The part after the city holds at most one comma, so the city ends at one of the last two.
  const std::size_t last = line.rfind(',');
  if (last == NONE) return std::nullopt;
  const std::size_t previous = last == 0 ? NONE : line.rfind(',', last - 1);
  for (const std::size_t comma : {previous, last}) {
    if (comma == NONE) continue;
    const std::size_t start = stretch_start(line, comma);
    if (start == comma) continue;  // the city needs a character
    if (const auto tail = us_tail(line, comma + 1)) {
      return city_match(line, start, comma, tail->first, tail->second);
    }
  }
  return std::nullopt;
}

std::optional<Address> read_bare_region(std::string_view line) {
  // The line ends with five digits, or five digits, "-" and four.
  std::size_t zip_end = line.size();
  const auto digits_before = [&](std::size_t end, int count) -> std::optional<std::size_t> {
    for (int i = 0; i < count; ++i) {
      const auto last = last_character(line.substr(0, end));
      if (!scan::is_digit(last)) return std::nullopt;
      end -= last->size;
    }
    return end;
  };
  std::optional<std::size_t> zip_start;
  if (const auto four = digits_before(line.size(), 4);
      four && *four > 0 && line[*four - 1] == '-') {
    zip_start = digits_before(*four - 1, 5);
    if (zip_start) zip_end = *four - 1;
  }
  if (!zip_start) {
    zip_end = line.size();
    zip_start = digits_before(zip_end, 5);
  }
  if (!zip_start) return std::nullopt;
  const std::size_t gap = spaces_before(line, *zip_start);
  if (gap == *zip_start) return std::nullopt;
  const std::size_t state_end = std::max<std::size_t>(gap, 2);
  if (state_end >= *zip_start || !text::is_ascii_letter(line[0])) return std::nullopt;
  for (std::size_t i = 1; i < state_end; ++i) {
    const char c = line[i];
    if (!text::is_ascii_letter(c) && c != ' ' && c != '.') return std::nullopt;
  }
  const std::string_view region = text::trim(line.substr(0, state_end));
  std::string state;
  if (const auto code = region_code(region)) {
    state = *code;
  } else if (utf8::length(region) == 2) {
    state = region;
  }
  return Address{
      {}, {}, std::move(state), std::string(line.substr(*zip_start, zip_end - *zip_start))};
}

std::optional<Address> read_canadian(std::string_view line) {
  const std::size_t comma = line.rfind(',');
  if (comma == NONE) return std::nullopt;
  const std::size_t start = stretch_start(line, comma);
  if (start == comma) return std::nullopt;
  Cursor at(line, comma + 1);
  at.spaces();
  const std::size_t state = at.at();
  if (!at.upper() || !at.upper()) return std::nullopt;
  const std::string_view state_code = at.since(state);
  if (!at.spaces()) return std::nullopt;
  const std::size_t zip = at.at();
  if (!at.upper() || !at.digit() || !at.upper()) return std::nullopt;
  at.space();
  if (!at.digit() || !at.upper() || !at.digit()) return std::nullopt;
  const std::string_view zip_code = at.since(zip);
  at.spaces();
  if (!at.at_end()) return std::nullopt;
  return city_match(line, start, comma, state_code, zip_code);
}

// The city of a match that ends in "\s+<code>…" with the code at `code`: lazy, from the start of
// the last comma-free stretch up to the white space before the code.
std::optional<Address> lazy_city_match(std::string_view line, std::size_t code,
                                       std::string_view state, std::string_view zip) {
  const std::size_t start = stretch_start(line, line.size());
  const std::size_t gap = spaces_before(line, code);
  if (gap == code || code <= start) return std::nullopt;
  const std::size_t city_end = std::max(gap, start + utf8::decode(line.substr(start)).size);
  if (city_end >= code) return std::nullopt;
  return city_match(line, start, city_end, state, zip);
}

std::optional<Address> read_australian(std::string_view line) {
  const std::size_t end = spaces_before(line, line.size());
  std::size_t zip = end;
  for (int i = 0; i < 4; ++i) {
    const auto last = last_character(line.substr(0, zip));
    if (!scan::is_digit(last)) return std::nullopt;
    zip -= last->size;
  }
  const std::size_t state_end = spaces_before(line, zip);
  if (state_end == zip) return std::nullopt;
  const std::string_view head = line.substr(0, state_end);
  for (const std::string_view state : AU_STATES) {
    if (!head.ends_with(state)) continue;
    const std::size_t code = state_end - state.size();
    return lazy_city_match(line, code, state, line.substr(zip, end - zip));
  }
  return std::nullopt;
}

std::optional<Address> read_british(std::string_view line) {
  const std::size_t end = spaces_before(line, line.size());
  // Inward code: a digit and two letters.
  if (end < 3 || !is_upper(line[end - 1]) || !is_upper(line[end - 2])) return std::nullopt;
  auto last = last_character(line.substr(0, end - 2));
  if (!scan::is_digit(last)) return std::nullopt;
  std::size_t at = spaces_before(line, end - 2 - last->size);
  // Outward code: one or two letters, a digit, and an optional letter or digit. A digit in the
  // last place is that optional one only when another digit stands before it.
  last = last_character(line.substr(0, at));
  if (!scan::is_upper(last) && !scan::is_digit(last)) return std::nullopt;
  if (scan::is_digit(last_character(line.substr(0, at - last->size)))) at -= last->size;
  last = last_character(line.substr(0, at));
  if (!scan::is_digit(last)) return std::nullopt;
  at -= last->size;
  if (at == 0 || !is_upper(line[at - 1])) return std::nullopt;
  --at;
  if (at > 0 && is_upper(line[at - 1])) --at;
  return lazy_city_match(line, at, {}, line.substr(at, end - at));
}

}  // namespace

Address read_address_line(std::string_view line) {
  line = text::trim(without_country(line));
  if (auto found = read_us(line)) return std::move(*found);
  if (auto found = read_bare_region(line)) return std::move(*found);
  if (auto found = read_canadian(line)) return std::move(*found);
  if (auto found = read_australian(line)) return std::move(*found);
  if (auto found = read_british(line)) return std::move(*found);
  return {std::string(line), {}, {}, {}};
}

}  // namespace qm::clean_leads
