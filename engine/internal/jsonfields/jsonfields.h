// The members of a JSON object that the service modes receive (a job of the web API, a Lambda
// invocation's event): keys are matched without regard to case, unknown keys are ignored, and an
// absent or null member is its type's empty value. A member of another type is refused with
// std::invalid_argument that names its key.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/json.h"

namespace qm::jsonfields {

class Fields {
 public:
  explicit Fields(const json::Object& object) : object_(object) {}

  // The first member whose key is `key` in any case; null when there is none.
  const json::Value& Member(std::string_view key) const;

  std::string Text(std::string_view key) const;
  std::int64_t Integer(std::string_view key) const;
  // Refused beyond the range of int.
  int Int(std::string_view key) const;
  bool Flag(std::string_view key) const;
  std::vector<std::string> Texts(std::string_view key) const;

 private:
  const json::Object& object_;
};

}  // namespace qm::jsonfields
