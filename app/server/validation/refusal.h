// The refusal of a request of the phone-list validation.
#pragma once

#include <stdexcept>
#include <string>

namespace qm::validation {

// A request that is refused with this status and message; nothing was stored.
class Refusal : public std::runtime_error {
 public:
  Refusal(int code, const std::string& message) : std::runtime_error(message), status(code) {}
  int status;
};

}  // namespace qm::validation
