/*
 * Prints and flushes line by line, as output to a file would otherwise wait in a buffer.
 */
#include "app/server/core/say.h"

#include <cstdio>

#include <fmt/core.h>

namespace qm::core {

void say(std::string_view line) {
  fmt::print(stdout, "{}\n", line);
  std::fflush(stdout);
}

}  // namespace qm::core
