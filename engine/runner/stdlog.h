// The plain progress lines of the engine's service modes: date and time, then the message, on
// standard error, apart from the framework's JSON lines.
#pragma once

#include <string>

namespace qm::runner {

void StdLog(const std::string& message);

}  // namespace qm::runner
