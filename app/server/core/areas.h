// The postal areas that ship with the app, read once at start.
#pragma once

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "common/json.h"
#include "common/text.h"

namespace qm::core {

struct AreaEntry {
  std::string country;
  std::string region;
  std::int64_t ncodes = 0;
  std::string place;
  std::string postal;

  bool operator==(const AreaEntry&) const = default;
};

struct AreaData {
  // Country code → region code → {"name", "codes", "areas"}; each area is [id, place, postal
  // code, number of postal codes, weight].
  json::Object areas;
  // Area id → where it lies. Of an id given twice, the later holds.
  text::Map<AreaEntry> index;
};

class BadAreaData : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Throws BadAreaData for text that is not JSON of that shape.
AreaData parse_areas(std::string_view text);

// Throws as files::read and parse_areas do.
AreaData load_areas(const std::filesystem::path& path);

}  // namespace qm::core
