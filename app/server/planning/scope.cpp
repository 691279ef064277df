#include "app/server/planning/scope.h"

#include <fmt/format.h>

#include "app/server/core/helpers.h"

namespace qm::planning {

std::vector<std::string> region_names(const json::Object& areas, std::string_view country,
                                      std::span<const std::string> codes) {
  std::vector<std::string> names;
  const json::Value& regions = json::member(areas, country);
  for (const std::string& code : codes) {
    const json::Value& record = json::member(regions, code);
    if (record.is_object()) names.push_back(json::to_text(json::member(record, "name")));
  }
  return names;
}

std::string scope_label(const json::Object& areas, std::string_view country,
                        std::span<const std::string> codes) {
  const std::vector<std::string> names = region_names(areas, country, codes);
  if (names.empty()) return "";
  const json::Value& regions = json::member(areas, country);
  if (regions.is_object() && names.size() == regions.get_object().size()) {
    std::string_view name = country;
    for (const auto& [code, sentence] : core::COUNTRY_NAME) {
      if (code == country) name = sentence;
    }
    return fmt::format("All of {}", name);
  }
  std::string label = names[0];
  if (names.size() > 1) label += ", " + names[1];
  if (names.size() > 2) label += fmt::format(" +{}", names.size() - 2);
  return label;
}

}  // namespace qm::planning
