#include "common/program.h"

namespace qm::program {

std::filesystem::path path() { return std::filesystem::canonical("/proc/self/exe"); }

}  // namespace qm::program
