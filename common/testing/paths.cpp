/*
 * Returns paths from three macros that the build must define when compiling.
 */
#include "common/testing/paths.h"

namespace qm::test {

std::filesystem::path source_dir() { return SOURCE_DIR; }
std::filesystem::path build_dir() { return BUILD_DIR; }
std::filesystem::path bundle_dir() { return BUNDLE_DIR; }

}  // namespace qm::test
