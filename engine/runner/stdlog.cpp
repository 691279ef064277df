#include "engine/runner/stdlog.h"

#include <cstdio>

#include <fmt/core.h>

#include "common/clock.h"

namespace qm::runner {

void StdLog(const std::string& message) {
  // One write a line, so that lines of several threads do not mix.
  const std::string line =
      fmt::format("{} {}\n", format_local(Clock::system().now(), "%Y/%m/%d %H:%M:%S"), message);
  std::fwrite(line.data(), 1, line.size(), stderr);
}

}  // namespace qm::runner
