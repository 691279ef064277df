/*
 * Works out mains power and battery charge from what a system reports: parse_pmset reads the text
 * of a macOS command, read_power_supplies a folder of small Linux files. Both fill a PowerSource
 * whose battery stays empty when no charge is found.
 */
#include "app/oscompat/power.h"

#include <algorithm>

#include "common/files.h"
#include "common/number.h"
#include "common/text.h"

namespace qm::oscompat {
namespace {

// A file that cannot be read gives an empty text, which matches no type or status.
std::string read_line(const std::filesystem::path& path) {
  return std::string(text::trim(files::try_read(path).value_or("")));
}

}  // namespace

PowerSource parse_pmset(std::string_view output) {
  PowerSource source{.ac = text::contains(output, "AC Power"), .battery = std::nullopt};
  for (std::size_t percent = output.find('%'); percent != std::string_view::npos;
       percent = output.find('%', percent + 1)) {
    // Walks back over the digits before the sign: for "87%" start ends at the 8. A sign without
    // digits is passed over.
    std::size_t start = percent;
    while (start > 0 && text::is_ascii_digit(output[start - 1])) --start;
    if (start == percent) continue;
    const std::string_view digits = output.substr(start, percent - start);
    // Nine digits at most, up to 999999999, fit an int.
    source.battery = static_cast<int>(
        std::min<std::int64_t>(number::parse_integer(digits.substr(0, 9)).value_or(0), INT32_MAX));
    break;
  }
  return source;
}

std::optional<PowerSource> read_power_supplies(const std::filesystem::path& folder) {
  std::error_code error;
  std::vector<std::filesystem::path> supplies;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    supplies.push_back(entry.path());
  }
  // A folder that cannot be opened ends here too, since the iterator is then empty.
  if (supplies.empty()) return std::nullopt;
  // Directory order is unspecified; sorting makes BAT0 come before BAT1.
  std::ranges::sort(supplies);
  bool mains_online = false;
  bool discharging = false;
  std::optional<int> battery;
  for (const std::filesystem::path& supply : supplies) {
    const std::string type = read_line(supply / "type");
    if (type == "Mains") mains_online = mains_online || read_line(supply / "online") == "1";
    if (type != "Battery") continue;
    discharging = discharging || read_line(supply / "status") == "Discharging";
    // A battery whose capacity cannot be read leaves the place to the next one.
    if (!battery) {
      if (const auto capacity = number::parse_integer(read_line(supply / "capacity"))) {
        battery = static_cast<int>(std::clamp<std::int64_t>(*capacity, 0, 100));
      }
    }
  }
  return PowerSource{.ac = mains_online || !discharging, .battery = battery};
}

}  // namespace qm::oscompat
