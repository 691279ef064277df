// Where tests and benchmarks find things.
#pragma once

#include <filesystem>

namespace qm::test {

std::filesystem::path source_dir();
std::filesystem::path build_dir();

// The staged bundle's Contents/MacOS.
std::filesystem::path bundle_dir();

}  // namespace qm::test
