// Whole files, temporary folders and file locks. Failures throw a std::system_error that names
// the path.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "common/descriptor.h"

namespace qm {

namespace fs = std::filesystem;

namespace files {

// At most `limit` bytes from `offset` on.
std::string read(const fs::path& path, std::uint64_t offset = 0,
                 std::size_t limit = std::numeric_limits<std::size_t>::max());

// Nothing when the file is missing or unreadable.
std::optional<std::string> try_read(const fs::path& path);

// Nothing when the file is missing or cannot be asked.
std::optional<std::uint64_t> size(const fs::path& path);

// Whether anything is at `path`; false when that cannot be told.
bool exists(const fs::path& path);

// Gives the file this content atomically: a reader, also after a crash or a power cut, finds all
// of the old content or all of the new. A failure leaves the old.
void replace(const fs::path& path, std::string_view content);

// Both create a missing file.
Descriptor open_for_append(const fs::path& path);
Descriptor open_truncated(const fs::path& path);

Descriptor open_for_reading(const fs::path& path);

// A new folder that is removed with all that it holds.
class TempDir {
 public:
  explicit TempDir(const fs::path& parent = fs::temp_directory_path());
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  ~TempDir();

  const fs::path& path() const { return path_; }
  fs::path operator/(const fs::path& name) const { return path_ / name; }

 private:
  fs::path path_;
};

// An advisory lock that excludes other holders in this process and in others. It ends with the
// object, or with the process.
class Lock {
 public:
  // Both create a missing file. The second gives nothing while another holds the lock.
  static Lock acquire(const fs::path& path);
  static std::optional<Lock> try_acquire(const fs::path& path);

 private:
  explicit Lock(Descriptor file) : file_(std::move(file)) {}

  Descriptor file_;
};

}  // namespace files
}  // namespace qm
