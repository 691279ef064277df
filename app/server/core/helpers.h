// Small pure functions that the whole server uses. Any thread may call them.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "common/clock.h"
#include "common/json.h"

namespace qm::core {

struct App;

// The supported countries with their short labels, in this order.
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 4> COUNTRY_LABEL = {{
    {"US", "US"},
    {"CA", "Canada"},
    {"GB", "UK"},
    {"AU", "Australia"},
}};

// The countries as sentences name them.
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 4> COUNTRY_NAME = {{
    {"US", "USA"},
    {"CA", "Canada"},
    {"GB", "the UK"},
    {"AU", "Australia"},
}};

// The value's text in upper case when that is a supported code, else "US". Null, false, zero and
// the empty text count as the empty text; nothing is trimmed.
std::string cc_of(const json::Value& value);

// The phone numbers a second that every validation time estimate assumes.
inline constexpr std::int64_t VALIDATE_RATE = 20'000;

// The local time as "YYYY-MM-DD HH:MM:SS", the form of every time that the app stores.
std::string now(const Clock& clock = Clock::system());

// A text of that form as a local time; nothing for anything else.
std::optional<std::chrono::local_seconds> parse_ts(std::string_view text);

// The key under which text is searched and sorted without regard to case or accents: case
// folding, then compatibility decomposition, then without combining marks. ASCII is only
// lower-cased.
std::string fold(std::string_view text);

// Whether the folded query `q` occurs whole in the folded text of one of the columns; empty
// columns are skipped.
bool search_hit(std::string_view q, std::span<const std::string_view> columns);

// Orders two texts by their folded forms: -1, 0 or 1.
int qnfold(std::string_view a, std::string_view b);

// The niche key: lower case, runs of white space as one blank, none at the ends.
std::string nkey(std::string_view niche);

// A number from a request as an integer: an integer as it is, a boolean as 1 or 0, a real cut
// toward zero, a text of a whole decimal number with white space around it. Nothing when it does
// not convert.
std::optional<std::int64_t> to_integer(const json::Value& value);

// The value converted and held within lo..hi, or `fallback` unchanged when it does not convert.
json::Value clamp(const json::Value& value, std::int64_t lo, std::int64_t hi, json::Value fallback);
std::int64_t clamp(const json::Value& value, std::int64_t lo, std::int64_t hi,
                   std::int64_t fallback);

// jobs/<id> in the app home. Creates nothing.
std::filesystem::path job_dir(const App& app, std::int64_t job);

}  // namespace qm::core
