/*
 * Builds the fixed choices the interface offers, as JSON objects keyed by country code.
 * `countries` follows the loaded area data and adds labels and region groups from tables in the
 * code, while `presets` follows the label table alone. A country known only to the area data still
 * gets an entry, with its code as label and name and no groups.
 */
#include "app/server/leads/meta.h"

#include <algorithm>
#include <string>

#include "app/server/core/helpers.h"

namespace qm::leads {
namespace {

// A code that is not in the table stands for itself, so the caller has a text to show in any case.
// The result is a view into the table or of `code`, not a copy.
template <class Table>
std::string_view lookup(const Table& table, std::string_view code) {
  for (const auto& [key, value] : table) {
    if (key == code) return value;
  }
  return code;
}

json::Object groups_of(std::string_view country) {
  json::Object groups;
  for (const auto& [code, list] : region_groups()) {
    if (code != country) continue;
    for (const RegionGroup& group : list) groups[group.name] = json::array_of(group.regions);
  }
  return groups;
}

}  // namespace

// Built on the first call and kept until the program ends, so callers may hold the reference.
// Region codes are unique only within a country: "WA" is in the US and the AU groups, "NE" in the
// US and the GB ones. They must be looked up together with the country.
const std::vector<std::pair<std::string_view, std::vector<RegionGroup>>>& region_groups() {
  static const std::vector<std::pair<std::string_view, std::vector<RegionGroup>>> GROUPS = {
      {"US",
       {{"Eastern", {"CT", "DC", "DE", "FL", "GA", "IN", "KY", "MA", "MD", "ME", "MI",
                     "NC", "NH", "NJ", "NY", "OH", "PA", "RI", "SC", "VA", "VT", "WV"}},
        {"Central",
         {"AL", "AR", "IA", "IL", "KS", "LA", "MN", "MO", "MS", "ND", "NE", "OK", "SD", "TN", "TX",
          "WI"}},
        {"Western",
         {"AK", "AZ", "CA", "CO", "HI", "ID", "MT", "NM", "NV", "OR", "UT", "WA", "WY"}}}},
      {"CA",
       {{"Western", {"BC", "AB", "SK", "MB"}},
        {"Central", {"ON", "QC"}},
        {"Atlantic", {"NB", "NS", "PE", "NL"}},
        {"North", {"YT", "NT", "NU"}}}},
      {"GB",
       {{"England", {"NE", "NW", "YH", "EM", "WM", "EE", "LDN", "SE", "SW"}},
        {"Scotland", {"SCO"}},
        {"Wales", {"WAL"}},
        {"N. Ireland", {"NI"}}}},
      {"AU",
       {{"Eastern", {"NSW", "VIC", "QLD", "ACT", "TAS"}},
        {"Central", {"SA", "NT"}},
        {"Western", {"WA"}}}},
  };
  return GROUPS;
}

json::Object countries(const core::AreaData& areas) {
  json::Object countries;
  for (const auto& entry : areas.areas) {
    const std::string_view code = entry.key();
    const json::Value& by_region = entry.value();
    std::vector<json::Object> regions;
    // A country whose value is not an object keeps its entry, with an empty region list.
    if (by_region.is_object()) {
      for (const auto& region : by_region.as_object()) {
        const json::Value& record = region.value();
        regions.push_back({{"code", region.key()},
                           {"name", json::member(record, "name")},
                           {"codes", json::member(record, "codes")},
                           {"areas", json::elements(json::member(record, "areas")).size()}});
      }
    }
    // The area data comes in its own order, so the names are sorted here, by bytes; regions of the
    // same name keep the order of the data.
    std::stable_sort(regions.begin(), regions.end(),
                     [](const json::Object& a, const json::Object& b) {
                       return json::to_text(a.at("name")) < json::to_text(b.at("name"));
                     });
    countries[code] = json::Object{{"label", lookup(core::COUNTRY_LABEL, code)},
                                   {"name", lookup(core::COUNTRY_NAME, code)},
                                   {"unit", "postal areas"},
                                   {"regions", json::array_of(regions)},
                                   {"groups", groups_of(code)}};
  }
  return countries;
}

json::Object presets() {
  json::Object presets;
  // The label is not used: each code gets its own copy of the same list.
  for (const auto& [code, label] : core::COUNTRY_LABEL) presets[code] = json::array_of(PRESETS);
  return presets;
}

}  // namespace qm::leads
