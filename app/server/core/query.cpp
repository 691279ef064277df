/*
 * Reads the first value of a query parameter; one that is absent and one with an empty list of
 * values are treated alike.
 */
#include "app/server/core/query.h"

namespace qm::core {

// The view points into `query` and must not outlive it.
std::string_view first_value(const Query& query, std::string_view key) {
  const auto found = query.find(key);
  return found == query.end() || found->second.empty() ? std::string_view()
                                                       : std::string_view(found->second.front());
}

// A parameter given as empty text stays a text here, which keeps it apart from an absent one.
json::Value value_of(const Query& query, std::string_view key) {
  const auto found = query.find(key);
  return found == query.end() || found->second.empty() ? json::Value()
                                                       : json::Value(found->second.front());
}

}  // namespace qm::core
