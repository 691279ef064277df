// The search request: what a user asks for, coerced into bounds so that it is always complete.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/json.h"

namespace qm::core {
struct App;
}

namespace qm::planning {

inline constexpr std::size_t NICHE_MAX = 80;      // code points
inline constexpr std::size_t KEYWORDS_MAX = 200;  // code points
inline constexpr std::int64_t AMOUNT_MAX = 10'000'000;

struct SearchRequest {
  std::string niche;  // cleaned, at most NICHE_MAX code points
  std::string key;    // its niche key
  std::string country;
  std::vector<std::string> regions;    // codes of the country, each once, in request order
  std::optional<std::int64_t> amount;  // the lead target; none for as many as there are
  bool phone = true;
  bool website = false;
  bool no_website = false;
  bool email = false;
  std::string include;
  std::string exclude;
  bool rescrape = false;
  bool validate = true;
  bool skip_unrelated = true;
  int depth = 6;
  int concurrency = 4;

  bool operator==(const SearchRequest&) const = default;
};

// The niche text as a search may use it: characters that are neither printable nor white space
// dropped, the query file's separator "#!#" as a blank (also where dropping made one), white
// space collapsed, then cut. The result never holds the separator.
std::string clean_niche(std::string_view niche);

// Never rejects: each member of `body` is coerced or replaced by its default. `settings` gives
// the default depth and concurrency; `areas` (country → region → record) the known regions.
SearchRequest parse_search(const json::Object& body, const json::Object& settings,
                           const json::Object& areas);

// The same with the user's settings, read now, and the app's area data.
SearchRequest parse_search(const core::App& app, const json::Object& body);

}  // namespace qm::planning
