// The server's diagnostics: plain lines on standard output, which in the detached server is the
// app log.
#pragma once

#include <string_view>

namespace qm::core {

// Writes `line` and a line feed, and flushes them, so that the line is in the log at once.
void say(std::string_view line);

}  // namespace qm::core
