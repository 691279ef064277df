// Keeps a log that only grows from growing without bound.
#pragma once

#include <cstdint>
#include <filesystem>

namespace qm::core {

// When the file is longer than `limit` bytes, rewrites it in place with its last `keep` bytes,
// less the partial line at their start. A writer that appends goes on at the new end. Failures of
// the system leave the file as it was and are not reported. For a moment when nobody else writes.
void trim_log(const std::filesystem::path& path, std::uint64_t limit = 5'000'000,
              std::uint64_t keep = 1'000'000);

}  // namespace qm::core
