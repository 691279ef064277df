#include "app/server/planning/search.h"

#include <algorithm>

#include <unicode/uchar.h>

#include "app/server/core/app.h"
#include "app/server/core/helpers.h"
#include "app/server/core/settings.h"
#include "common/text.h"
#include "common/utf8.h"

namespace qm::planning {
namespace {

bool is_printable(char32_t c) {
  if (c < 0x80) return c >= ' ' && c < 0x7F;
  switch (u_charType(static_cast<UChar32>(c))) {
    case U_CONTROL_CHAR:
    case U_FORMAT_CHAR:
    case U_SURROGATE:
    case U_PRIVATE_USE_CHAR:
    case U_UNASSIGNED:
    case U_SPACE_SEPARATOR:
    case U_LINE_SEPARATOR:
    case U_PARAGRAPH_SEPARATOR:
      return false;
    default:
      return true;
  }
}

// A switch of the body: its truth value, or `fallback` when the key is absent.
bool flag(const json::Object& object, std::string_view key, bool fallback) {
  const json::Value* value = object.if_contains(key);
  return value == nullptr ? fallback : json::is_set(*value);
}

std::string text_of(const json::Object& object, std::string_view key) {
  const json::Value* value = object.if_contains(key);
  return value == nullptr ? std::string() : json::to_text(*value);
}

std::optional<std::int64_t> amount_of(const json::Object& body) {
  const json::Value* value = body.if_contains("amount");
  if (value == nullptr || value->is_null() || (value->is_bool() && !value->get_bool())) return {};
  if (value->is_string() && (value->get_string().empty() || value->get_string() == "max")) {
    return {};
  }
  if (const std::optional<double> number = json::to_real(*value); number && *number == 0) {
    return {};
  }
  const std::optional<std::int64_t> integer = core::to_integer(*value);
  if (!integer) return {};
  return std::clamp<std::int64_t>(*integer, 1, AMOUNT_MAX);
}

std::vector<std::string> regions_of(const json::Value& value, const json::Value& known) {
  std::vector<std::string> regions;
  if (!value.is_array() || !known.is_object()) return regions;
  for (const json::Value& element : value.get_array()) {
    if (!element.is_string()) continue;
    const std::string_view code = element.get_string();
    if (!known.get_object().contains(code)) continue;
    if (std::ranges::find(regions, code) != regions.end()) continue;
    regions.emplace_back(code);
  }
  return regions;
}

}  // namespace

std::string clean_niche(std::string_view niche) {
  const std::string joined = text::replace_all(niche, "#!#", " ");
  std::string kept;
  kept.reserve(joined.size());
  for (const char32_t c : utf8::CodePoints(joined)) {
    if (is_printable(c) || text::is_space(c)) utf8::append(kept, c);
  }
  // Once more: a character dropped from inside "#!\u200b#" would leave the separator whole.
  kept = text::replace_all(kept, "#!#", " ");
  return std::string(utf8::head(text::collapse_spaces(kept), NICHE_MAX));
}

SearchRequest parse_search(const json::Object& body, const json::Object& settings,
                           const json::Object& areas) {
  SearchRequest req;
  req.niche = clean_niche(text_of(body, "niche"));
  req.key = core::nkey(req.niche);
  req.country = core::cc_of(json::member(body, "country"));
  req.regions = regions_of(json::member(body, "regions"), json::member(areas, req.country));
  req.amount = amount_of(body);

  static const json::Object NO_FILTERS;
  const json::Value& filters_value = json::member(body, "filters");
  const json::Object& filters = filters_value.is_object() ? filters_value.get_object() : NO_FILTERS;
  req.phone = flag(filters, "phone", true);
  req.website = flag(filters, "website", false);
  req.no_website = flag(filters, "no_website", false);
  req.email = flag(filters, "email", false);

  req.include = std::string(utf8::head(text_of(body, "include"), KEYWORDS_MAX));
  req.exclude = std::string(utf8::head(text_of(body, "exclude"), KEYWORDS_MAX));
  req.rescrape = flag(body, "rescrape", false);
  req.validate = flag(body, "validate", true);
  req.skip_unrelated = flag(body, "skip_unrelated", true);

  const std::int64_t depth = core::clamp(json::member(settings, "depth"), 1, 20, 6);
  req.depth = static_cast<int>(core::clamp(json::member(body, "depth"), 1, 20, depth));
  const std::int64_t workers = core::clamp(json::member(settings, "concurrency"), 1, 8, 4);
  req.concurrency = static_cast<int>(core::clamp(json::member(body, "concurrency"), 1, 8, workers));
  return req;
}

SearchRequest parse_search(const core::App& app, const json::Object& body) {
  return parse_search(body, core::load_settings(app), app.areas.areas);
}

}  // namespace qm::planning
