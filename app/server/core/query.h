// The parameters of a request's query string, as the routes and the lead table read them.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "common/json.h"

namespace qm::core {

// Parameter name → its values in order.
using Query = std::map<std::string, std::vector<std::string>, std::less<>>;

// The first value of a parameter, as it is; empty when absent.
std::string_view first_value(const Query& query, std::string_view key);

// The same as a JSON text, or null when absent: the form that `clamp` and the other readers of
// request values take.
json::Value value_of(const Query& query, std::string_view key);

}  // namespace qm::core
