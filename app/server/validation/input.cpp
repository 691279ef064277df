#include "app/server/validation/input.h"

#include <algorithm>
#include <array>
#include <limits>

#include "common/csv.h"
#include "common/regex.h"
#include "common/text.h"
#include "common/utf8.h"

namespace qm::validation {
namespace {

constexpr std::size_t NONE = std::numeric_limits<std::size_t>::max();

bool is_digit(char32_t c) {
  return c < 0x80 ? text::is_ascii_digit(static_cast<char>(c)) : text::decimal_digit(c).has_value();
}

bool is_separator(char32_t c) {
  return c == '\r' || c == '\n' || c == ',' || c == ';' || c == '\t' || c == '|';
}

// The characters that may stand between a token's first and last digit.
bool in_token(char32_t c) {
  if (is_separator(c)) return false;
  return is_digit(c) || c == '(' || c == ')' || c == '.' || c == '-' || c == '/' ||
         text::is_space(c);
}

std::size_t count_digits(std::string_view text) {
  std::size_t digits = 0;
  for (std::size_t at = 0; at < text.size();) {
    const utf8::Decoded decoded = utf8::decode(text.substr(at));
    if (is_digit(decoded.code_point)) ++digits;
    at += decoded.size;
  }
  return digits;
}

// Finds the tokens from left to right, as a backtracking matcher would, in one pass: a digit
// at character q starts a token when the run of token characters that holds it has its last
// digit at q + 6 or later, and the token then ends at that digit. The run's last digit is found
// once for each run.
class Tokens {
 public:
  explicit Tokens(std::string_view text) : text_(text) {}

  void each(const std::function<void(std::string_view)>& visit) {
    std::size_t at = 0;
    std::size_t chars = 0;
    while (at < text_.size()) {
      if (const std::optional<End> end = token_at(at, chars)) {
        visit(text_.substr(at, end->byte - at));
        at = end->byte;
        chars = end->chars;
      } else {
        at += utf8::decode(text_.substr(at)).size;
        ++chars;
      }
    }
  }

 private:
  struct End {
    std::size_t byte;   // just after the last digit
    std::size_t chars;  // characters before `byte`
  };

  std::optional<End> token_at(std::size_t at, std::size_t chars) {
    const std::string_view rest = text_.substr(at);
    if (rest.starts_with('+')) {
      if (std::optional<End> end = after_prefix(at + 1, chars + 1)) return end;
    }
    if (rest.starts_with("00")) {
      if (std::optional<End> end = after_prefix(at + 2, chars + 2)) return end;
    }
    return after_prefix(at, chars);
  }

  std::optional<End> after_prefix(std::size_t at, std::size_t chars) {
    if (at < text_.size() && text_[at] == '(') {
      if (std::optional<End> end = from_digit(at + 1, chars + 1)) return end;
    }
    return from_digit(at, chars);
  }

  std::optional<End> from_digit(std::size_t at, std::size_t chars) {
    if (at >= text_.size() || !is_digit(utf8::decode(text_.substr(at)).code_point)) return {};
    scan_run(at, chars);
    if (last_digit_chars_ == NONE || last_digit_chars_ < chars + 6) return {};
    return End{last_digit_end_, last_digit_chars_ + 1};
  }

  // Fixes the end of the run that holds the digit at `at` and its last digit. Positions inside
  // the run scanned before reuse what was found then.
  void scan_run(std::size_t at, std::size_t chars) {
    if (at >= run_start_ && at < run_end_) return;
    std::size_t last_chars = NONE;
    std::size_t last_end = 0;
    std::size_t position = at;
    std::size_t count = chars;
    while (position < text_.size()) {
      if (position == run_start_ && run_end_ > run_start_) {
        // The rest of the run was scanned before.
        if (last_digit_chars_ != NONE) {
          last_chars = last_digit_chars_;
          last_end = last_digit_end_;
        }
        position = run_end_;
        break;
      }
      const utf8::Decoded decoded = utf8::decode(text_.substr(position));
      if (!in_token(decoded.code_point)) break;
      position += decoded.size;
      if (is_digit(decoded.code_point)) {
        last_chars = count;
        last_end = position;
      }
      ++count;
    }
    run_start_ = at;
    run_end_ = position;
    last_digit_chars_ = last_chars;
    last_digit_end_ = last_end;
  }

  std::string_view text_;
  std::size_t run_start_ = 0;
  std::size_t run_end_ = 0;
  std::size_t last_digit_chars_ = NONE;
  std::size_t last_digit_end_ = 0;
};

// Two or more runs of 10 or 11 digits, with white space between them and nothing else.
bool is_run_of_numbers(std::string_view token) {
  std::size_t runs = 0;
  std::size_t digits = 0;
  bool in_space = false;
  for (std::size_t at = 0; at < token.size();) {
    const utf8::Decoded decoded = utf8::decode(token.substr(at));
    at += decoded.size;
    if (is_digit(decoded.code_point)) {
      if (in_space) {
        in_space = false;
        digits = 0;
      }
      if (++digits > 11) return false;
    } else if (text::is_space(decoded.code_point)) {
      if (!in_space) {
        if (digits < 10) return false;
        ++runs;
        in_space = true;
      }
    } else {
      return false;
    }
  }
  return !in_space && digits >= 10 && runs >= 1;
}

// yyyy-mm-dd, or d.m.yyyy and d/m/yyyy with one or two digits for day and month.
bool is_date(std::string_view token) {
  std::array<std::size_t, 3> runs{};
  std::array<char32_t, 2> marks{};
  std::size_t part = 0;
  for (std::size_t at = 0; at < token.size();) {
    const utf8::Decoded decoded = utf8::decode(token.substr(at));
    at += decoded.size;
    if (is_digit(decoded.code_point)) {
      if (++runs[part] > 4) return false;
    } else if (decoded.code_point == '-' || decoded.code_point == '.' ||
               decoded.code_point == '/') {
      if (part == 2 || runs[part] == 0) return false;
      marks[part++] = decoded.code_point;
    } else {
      return false;
    }
  }
  if (part != 2) return false;
  if (marks[0] == '-' && marks[1] == '-') return runs == std::array<std::size_t, 3>{4, 2, 2};
  const auto dot_or_slash = [](char32_t c) { return c == '.' || c == '/'; };
  return dot_or_slash(marks[0]) && dot_or_slash(marks[1]) && runs[0] <= 2 && runs[1] <= 2 &&
         runs[2] == 4;
}

void add_token(std::string_view token, const std::function<void(std::string_view)>& visit) {
  if (text::contains(token, "/") && count_digits(token) > 13) {
    const std::vector<std::string_view> parts = text::split(token, "/");
    if (std::ranges::all_of(parts, [](std::string_view p) { return count_digits(p) >= 7; })) {
      for (const std::string_view part : parts) visit(text::trim(part));
      return;
    }
  }
  if (is_run_of_numbers(token)) {
    for (const std::string_view run : text::words(token)) visit(run);
    return;
  }
  if (is_date(token)) return;
  visit(token);
}

// The delimiter that splits the sample's lines most evenly, or nothing when none occurs.
std::optional<char> guess_delimiter(std::string_view sample) {
  constexpr std::array<char, 4> CANDIDATES = {',', ';', '\t', '|'};
  std::optional<char> best;
  std::size_t best_lines = 0;
  std::size_t best_count = 0;
  for (const char candidate : CANDIDATES) {
    // Counts outside quotes, per line that holds anything.
    std::vector<std::size_t> counts;
    std::size_t count = 0;
    bool quoted = false;
    bool filled = false;
    for (const char c : sample) {
      if (c == '"') quoted = !quoted;
      if (quoted) continue;
      if (c == '\n') {
        if (filled) counts.push_back(count);
        count = 0;
        filled = false;
      } else {
        filled = filled || (c != ' ' && c != '\r');
        count += c == candidate ? 1 : 0;
      }
    }
    if (filled) counts.push_back(count);
    // The most common count above zero, and on how many lines it stands.
    std::vector<std::size_t> sorted = counts;
    std::ranges::sort(sorted);
    std::size_t mode = 0;
    std::size_t lines = 0;
    for (std::size_t at = 0; at < sorted.size();) {
      std::size_t next = at;
      while (next < sorted.size() && sorted[next] == sorted[at]) ++next;
      if (sorted[at] > 0 && next - at >= lines) {
        mode = sorted[at];
        lines = next - at;
      }
      at = next;
    }
    if (lines > best_lines || (lines == best_lines && lines > 0 && mode > best_count)) {
      best = candidate;
      best_lines = lines;
      best_count = mode;
    }
  }
  return best;
}

bool has_lone_cr(std::string_view text) {
  for (std::size_t at = text.find('\r'); at != std::string_view::npos;
       at = text.find('\r', at + 1)) {
    if (at + 1 == text.size() || text[at + 1] != '\n') return true;
  }
  return false;
}

// Lone CRs as LFs; CR LF pairs stay.
std::string unify_line_ends(std::string_view text) {
  std::string out(text);
  for (std::size_t at = 0; at < out.size(); ++at) {
    if (out[at] == '\r' && (at + 1 == out.size() || out[at + 1] != '\n')) out[at] = '\n';
  }
  return out;
}

constexpr std::size_t DIALECT_SAMPLE = 20'000;

const Regex& exact_names() {
  static const Regex PATTERN(
      "^(phone|phone number|mobile|mobile phone|cell|cell phone|telephone|tel|number|telefon)$");
  return PATTERN;
}

const Regex& loose_words() {
  static const Regex PATTERN("phone|mobile|cell|tel|number|telefon|\u010D\u00EDslo");
  return PATTERN;
}

}  // namespace

TooManyColumns::TooManyColumns(std::size_t cells)
    : std::runtime_error("a row of " + std::to_string(cells) + " cells"), width(cells) {}

void extract_numbers(std::string_view text, const std::function<void(std::string_view)>& visit) {
  Tokens(text).each([&](std::string_view token) { add_token(token, visit); });
}

std::vector<std::string_view> extract_numbers(std::string_view text) {
  std::vector<std::string_view> found;
  extract_numbers(text, [&](std::string_view value) { found.push_back(value); });
  return found;
}

bool phoneish(std::string_view value) {
  const std::size_t digits = count_digits(value);
  return digits >= 9 && digits <= 14;
}

void read_csv_text(std::string_view text, const std::function<bool(CsvRow)>& visit) {
  std::string copy;
  const std::string_view unified = has_lone_cr(text) ? (copy = unify_line_ends(text)) : text;
  csv::Dialect dialect;
  if (const std::optional<char> delimiter = guess_delimiter(utf8::head(unified, DIALECT_SAMPLE))) {
    dialect.delimiter = *delimiter;
  }
  csv::Reader reader(unified, dialect);
  std::vector<std::string_view> cells;
  while (true) {
    cells.clear();
    std::size_t width = 0;
    bool filled = false;
    const bool read = reader.next_fields([&](std::string_view cell) {
      ++width;
      filled = filled || (!cell.empty() && !text::trim(cell).empty());
      if (cells.size() == MAX_COLUMNS) return false;
      cells.push_back(cell);
      return true;
    });
    if (!read) return;
    if (!filled) continue;
    if (width > MAX_COLUMNS) throw TooManyColumns(width);
    if (!visit(cells)) return;
  }
}

std::vector<std::vector<std::string>> read_csv_text(std::string_view text) {
  std::vector<std::vector<std::string>> rows;
  read_csv_text(text, [&](CsvRow row) {
    rows.emplace_back(row.begin(), row.end());
    return true;
  });
  return rows;
}

PhoneColumn find_phone_column(std::span<const std::vector<std::string>> rows) {
  if (rows.empty()) return {};
  const bool header =
      std::ranges::none_of(rows.front(), [](const std::string& cell) { return phoneish(cell); });
  const std::span<const std::vector<std::string>> sample =
      rows.subspan(header ? 1 : 0)
          .first(std::min<std::size_t>(rows.size() - (header ? 1 : 0), 200));
  std::size_t width = 0;
  for (const auto& row : rows.first(std::min<std::size_t>(rows.size(), 200))) {
    width = std::max(width, row.size());
  }
  std::vector<std::size_t> scores(width, 0);
  for (const auto& row : sample) {
    for (std::size_t column = 0; column < row.size() && column < width; ++column) {
      if (phoneish(row[column])) ++scores[column];
    }
  }
  if (header) {
    const double needed = std::max(1.0, 0.3 * static_cast<double>(sample.size()));
    std::vector<std::string> names;
    for (const std::string& cell : rows.front()) names.push_back(text::lower(text::trim(cell)));
    for (const Regex* pattern : {&exact_names(), &loose_words()}) {
      for (std::size_t column = 0; column < names.size() && column < width; ++column) {
        if (pattern->found_in(names[column]) && static_cast<double>(scores[column]) >= needed) {
          return {column, true};
        }
      }
    }
  }
  if (width == 0) return {std::nullopt, header};
  // The leftmost of the best.
  const auto column = static_cast<std::size_t>(std::ranges::max_element(scores) - scores.begin());
  if (scores[column] == 0) return {std::nullopt, header};
  return {column, header};
}

std::string raw_number(std::string_view value) {
  return std::string(utf8::head(text::trim(value), RAW_LENGTH));
}

}  // namespace qm::validation
