#include "app/server/core/areas.h"

#include "common/error.h"
#include "common/files.h"
#include "common/number.h"
#include "common/utf8.h"

namespace qm::core {
namespace {

const json::Object& object_in(const json::Value& value, std::string_view what) {
  if (!value.is_object()) throw BadAreaData(std::string(what) + " is not an object");
  return value.get_object();
}

}  // namespace

AreaData parse_areas(std::string_view text) {
  if (!utf8::is_valid(text)) throw BadAreaData("the area data is not UTF-8");
  AreaData data;
  try {
    json::Value parsed = json::parse(text);
    data.areas = object_in(parsed, "the area data");
  } catch (const json::ParseError& error) {
    throw BadAreaData(std::string("the area data is not JSON: ") + error.what());
  }
  for (const auto& [country, regions] : data.areas) {
    for (const auto& [region, record] : object_in(regions, "country " + std::string(country))) {
      const std::string where = std::string(country) + "/" + std::string(region);
      const json::Object& fields = object_in(record, "region " + where);
      const json::Value* areas = fields.if_contains("areas");
      if (areas == nullptr || !areas->is_array()) {
        throw BadAreaData("region " + where + " has no areas");
      }
      for (const json::Value& area : areas->get_array()) {
        if (!area.is_array() || area.get_array().size() < 4) {
          throw BadAreaData("an area of " + where + " has fewer than four values");
        }
        const json::Array& values = area.get_array();
        data.index.insert_or_assign(
            json::to_text(values[0]),
            AreaEntry{.country = std::string(country),
                      .region = std::string(region),
                      .ncodes = number::truncate(json::to_real(values[3]).value_or(0)),
                      .place = json::to_text(values[1]),
                      .postal = json::to_text(values[2])});
      }
    }
  }
  return data;
}

AreaData load_areas(const std::filesystem::path& path) {
  try {
    return parse_areas(files::read(path));
  } catch (const BadAreaData&) {
    rethrow_with_context(path.string());
  }
}

}  // namespace qm::core
