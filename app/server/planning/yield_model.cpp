#include "app/server/planning/yield_model.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <span>
#include <stdexcept>
#include <string>

#include "common/text.h"
#include "common/utf8.h"

namespace qm::planning {
namespace {

struct Region {
  std::string_view code;
  int thousands;
};

constexpr std::array<Region, 51> US_POP = {{
    {"AL", 5024}, {"AK", 733},   {"AZ", 7152},  {"AR", 3012},  {"CA", 39538}, {"CO", 5774},
    {"CT", 3606}, {"DE", 990},   {"DC", 690},   {"FL", 21538}, {"GA", 10712}, {"HI", 1455},
    {"ID", 1839}, {"IL", 12812}, {"IN", 6786},  {"IA", 3190},  {"KS", 2938},  {"KY", 4506},
    {"LA", 4658}, {"ME", 1362},  {"MD", 6177},  {"MA", 7030},  {"MI", 10077}, {"MN", 5706},
    {"MS", 2961}, {"MO", 6155},  {"MT", 1084},  {"NE", 1962},  {"NV", 3105},  {"NH", 1378},
    {"NJ", 9289}, {"NM", 2118},  {"NY", 20201}, {"NC", 10439}, {"ND", 779},   {"OH", 11799},
    {"OK", 3959}, {"OR", 4237},  {"PA", 13003}, {"RI", 1097},  {"SC", 5118},  {"SD", 887},
    {"TN", 6911}, {"TX", 29146}, {"UT", 3272},  {"VT", 643},   {"VA", 8631},  {"WA", 7705},
    {"WV", 1794}, {"WI", 5894},  {"WY", 577},
}};

constexpr std::array<Region, 13> CA_POP = {{
    {"ON", 14223},
    {"QC", 8501},
    {"BC", 5000},
    {"AB", 4262},
    {"MB", 1342},
    {"SK", 1132},
    {"NS", 969},
    {"NB", 775},
    {"NL", 510},
    {"PE", 154},
    {"NT", 41},
    {"YT", 40},
    {"NU", 37},
}};

constexpr std::array<Region, 12> GB_POP = {{
    {"LDN", 8800},
    {"SE", 9278},
    {"NW", 7417},
    {"EE", 6335},
    {"WM", 5950},
    {"SW", 5701},
    {"YH", 5481},
    {"SCO", 5480},
    {"EM", 4880},
    {"WAL", 3107},
    {"NE", 2647},
    {"NI", 1903},
}};

constexpr std::array<Region, 8> AU_POP = {{
    {"NSW", 8072},
    {"VIC", 6504},
    {"QLD", 5156},
    {"WA", 2660},
    {"SA", 1781},
    {"TAS", 557},
    {"ACT", 454},
    {"NT", 233},
}};

std::span<const Region> population_of(std::string_view country) {
  if (country == "US") return US_POP;
  if (country == "CA") return CA_POP;
  if (country == "GB") return GB_POP;
  if (country == "AU") return AU_POP;
  throw std::invalid_argument("no yield model for country " + std::string(country));
}

struct Fragment {
  std::string_view text;
  int density;
};

// One table for all four countries; its order breaks ties between fragments of equal length.
constexpr std::array<Fragment, 36> DENSITY = {{
    {"kitchen remodeler", 84},
    {"bathroom remodeler", 65},
    {"remodel", 84},
    {"roof", 47},
    {"plumb", 37},
    {"hvac", 42},
    {"air condition", 42},
    {"electric", 45},
    {"landscap", 66},
    {"lawn", 60},
    {"paint", 42},
    {"pool", 25},
    {"tree", 30},
    {"pressure wash", 20},
    {"power wash", 20},
    {"garage door", 18},
    {"fence", 22},
    {"cabinet", 25},
    {"floor", 35},
    {"window", 25},
    {"solar", 15},
    {"pest", 30},
    {"cleaning", 70},
    {"handyman", 55},
    {"concrete", 28},
    {"contractor", 100},
    {"dentist", 60},
    {"chiropract", 25},
    {"lawyer", 110},
    {"attorney", 110},
    {"real estate", 110},
    {"restaurant", 200},
    {"salon", 70},
    {"auto repair", 60},
    {"mover", 20},
    {"locksmith", 18},
}};

// Fragments that say little about the trade: they count only when nothing else matches.
constexpr std::array<std::string_view, 5> GENERIC_FRAGMENTS = {"service", "remodel", "cleaning",
                                                               "contractor", "repair"};

bool is_generic(std::string_view fragment) {
  return std::ranges::find(GENERIC_FRAGMENTS, fragment) != GENERIC_FRAGMENTS.end();
}

// The longest fragment, the first of equal ones; null when there is none.
const Fragment* longest(const Fragment* best, const Fragment& candidate) {
  if (best == nullptr) return &candidate;
  return utf8::length(candidate.text) > utf8::length(best->text) ? &candidate : best;
}

}  // namespace

int population(std::string_view country, std::string_view region) {
  for (const Region& entry : population_of(country)) {
    if (entry.code == region) return entry.thousands;
  }
  return 0;
}

double yield_gamma(std::string_view country) {
  population_of(country);
  return YIELD_GAMMA;
}

NicheDensity niche_density(std::string_view country, std::string_view key) {
  population_of(country);
  const Fragment* specific = nullptr;
  const Fragment* generic = nullptr;
  for (const Fragment& fragment : DENSITY) {
    if (!text::contains(key, fragment.text)) continue;
    if (is_generic(fragment.text)) {
      generic = longest(generic, fragment);
    } else {
      specific = longest(specific, fragment);
    }
  }
  const Fragment* chosen = specific != nullptr ? specific : generic;
  if (chosen == nullptr) return {DEFAULT_DENSITY, FROM_DEFAULT};
  return {chosen->density, FROM_TABLE};
}

double region_total(const json::Object& areas, std::string_view country, std::string_view code,
                    double dens) {
  const double people = population(country, code);
  const json::Value& region = json::member(json::member(areas, country), code);
  const double n = static_cast<double>(json::elements(json::member(region, "areas")).size());
  return people * 1000 / 100000 * dens + AREA_BASE * n;
}

double curve(double t_total, std::int64_t a_total, double gamma, double k) {
  if (a_total <= 0) return 0.0;
  const double a = static_cast<double>(a_total);
  return t_total * (1 - std::exp(-gamma * std::min(k, a) / a)) / (1 - std::exp(-gamma));
}

double rows_per_area_formula(int depth) { return std::min(120.0, 8.0 + 7.0 * depth); }

double depth_eff(int depth) {
  return std::pow(rows_per_area_formula(6) / rows_per_area_formula(depth), 0.25);
}

}  // namespace qm::planning
