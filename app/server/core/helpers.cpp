/*
 * Turns loosely typed input into the forms that the server stores and compares. Request values
 * pass through to_integer, and both clamp overloads build on it. Searching and sorting share fold,
 * so a text that matches without its accents also sorts without them. Nothing here keeps state
 * apart from one compiled pattern.
 */
#include "app/server/core/helpers.h"

#include <algorithm>
#include <cmath>

#include "app/server/core/app.h"
#include "common/number.h"
#include "common/regex.h"
#include "common/text.h"
#include "common/utf8.h"

namespace qm::core {

std::string cc_of(const json::Value& value) {
  const std::string code = text::upper(json::is_set(value) ? json::to_text(value) : "");
  for (const auto& [known, label] : COUNTRY_LABEL) {
    // Compared with the codes and not the labels, so "UK" falls through to "US".
    if (code == known) return code;
  }
  return "US";
}

std::string now(const Clock& clock) { return format_local(clock.now(), "%Y-%m-%d %H:%M:%S"); }

std::optional<std::chrono::local_seconds> parse_ts(std::string_view text) {
  using namespace std::chrono;
  // ASCII digits only: \d takes any script's.
  static const Regex FORM(
      R"(([0-9]{4})-([0-9]{1,2})-([0-9]{1,2}) ([0-9]{1,2}):([0-9]{1,2}):([0-9]{1,2}))");
  const std::optional<Match> found = FORM.full_match(text);
  if (!found) return std::nullopt;
  const auto field = [&](std::size_t group) {
    // A matched group is one to four ASCII digits, so the parse yields a number.
    return static_cast<int>(*number::parse_integer((*found)[group]));
  };
  const year_month_day date{year(field(1)), month(static_cast<unsigned>(field(2))),
                            day(static_cast<unsigned>(field(3)))};
  // The pattern lets 2025-02-30 through, and the conversion to days would turn it into 2 March, so
  // the date is checked first.
  if (!date.ok() || field(4) > 23 || field(5) > 59 || field(6) > 59) return std::nullopt;
  return local_days(date) + hours(field(4)) + minutes(field(5)) + seconds(field(6));
}

std::string fold(std::string_view text) {
  // ASCII has neither accents nor decompositions, so lower-casing gives the same result at less
  // cost.
  if (utf8::is_ascii(text)) return text::lower(text);
  // Decomposing splits é into e and a combining accent, which the loop below can then drop.
  const std::string decomposed = text::nfkd(text::casefold(text));
  std::string out;
  out.reserve(decomposed.size());
  for (const char32_t c : utf8::CodePoints(decomposed)) {
    if (!text::is_combining(c)) utf8::append(out, c);
  }
  return out;
}

bool search_hit(std::string_view q, std::span<const std::string_view> columns) {
  return std::ranges::any_of(columns, [&](std::string_view column) {
    // Only the column is folded here, so `q` must come folded. Empty columns need the explicit
    // test because an empty query occurs in every text.
    return !column.empty() && text::contains(fold(column), q);
  });
}

int qnfold(std::string_view a, std::string_view b) {
  // Byte order of UTF-8 is code point order.
  const int order = fold(a).compare(fold(b));
  // compare() promises only a sign, not a size, so the result is reduced to -1, 0 or 1.
  return (order > 0) - (order < 0);
}

std::string nkey(std::string_view niche) { return text::collapse_spaces(text::lower(niche)); }

std::optional<std::int64_t> to_integer(const json::Value& value) {
  switch (value.kind()) {
    case boost::json::kind::int64:
      return value.get_int64();
    case boost::json::kind::uint64:
      // Held at the largest signed value, since a plain cast would turn larger numbers negative.
      return static_cast<std::int64_t>(
          std::min<std::uint64_t>(value.get_uint64(), std::numeric_limits<std::int64_t>::max()));
    case boost::json::kind::bool_:
      return value.get_bool() ? 1 : 0;
    case boost::json::kind::double_:
      // Infinity and NaN have no integer to be cut to.
      if (!std::isfinite(value.get_double())) return std::nullopt;
      return number::truncate(value.get_double());
    case boost::json::kind::string:
      // Saturating keeps an overlong number convertible, so that clamp then gives its bound and
      // not the fallback.
      return number::parse_saturated(text::trim(std::string_view(value.get_string())));
    default:
      return std::nullopt;
  }
}

json::Value clamp(const json::Value& value, std::int64_t lo, std::int64_t hi,
                  json::Value fallback) {
  const std::optional<std::int64_t> integer = to_integer(value);
  // The fallback skips the range: with 1..20, a fallback of 50 stays 50.
  if (!integer) return fallback;
  return std::clamp(*integer, lo, hi);
}

std::int64_t clamp(const json::Value& value, std::int64_t lo, std::int64_t hi,
                   std::int64_t fallback) {
  const std::optional<std::int64_t> integer = to_integer(value);
  return integer ? std::clamp(*integer, lo, hi) : fallback;
}

std::filesystem::path job_dir(const App& app, std::int64_t job) {
  return app.jobs_dir / std::to_string(job);
}

}  // namespace qm::core
