// How a job's selection of regions is named.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/json.h"

namespace qm::planning {

// The display names of the codes that the country has in `areas`, in the order given; repeated
// codes give repeated names.
std::vector<std::string> region_names(const json::Object& areas, std::string_view country,
                                      std::span<const std::string> codes);

// "" for no region, "All of USA" for every region of the country, else the first two names and
// the count of the others: "Texas, Ohio +3".
std::string scope_label(const json::Object& areas, std::string_view country,
                        std::span<const std::string> codes);

}  // namespace qm::planning
