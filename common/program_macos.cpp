#include <cstdint>
#include <stdexcept>
#include <string>

#include <mach-o/dyld.h>

#include "common/program.h"

namespace qm::program {

std::filesystem::path path() {
  std::uint32_t size = 0;
  _NSGetExecutablePath(nullptr, &size);
  std::string found(size, '\0');
  if (_NSGetExecutablePath(found.data(), &size) != 0) {
    throw std::runtime_error("cannot find the program's own path");
  }
  found.resize(found.find('\0'));
  return std::filesystem::canonical(found);
}

}  // namespace qm::program
