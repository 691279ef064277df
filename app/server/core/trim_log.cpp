/*
 * Shortens a log in place: reads its tail into memory, drops the start up to the first line feed,
 * writes the rest over the beginning of the file and cuts the file behind it.
 */
#include "app/server/core/trim_log.h"

#include <system_error>

#include <fcntl.h>
#include <unistd.h>

#include "common/error.h"
#include "common/files.h"

namespace qm::core {

void trim_log(const std::filesystem::path& path, std::uint64_t limit, std::uint64_t keep) {
  try {
    const std::optional<std::uint64_t> size = files::size(path);
    if (!size || *size <= limit) return;
    // The inner minimum keeps the offset from wrapping below zero when `keep` exceeds the size:
    // 120 bytes with a `keep` of 200 are read from 0.
    const std::string tail = files::read(path, *size - std::min(keep, *size), keep);
    const std::size_t line_end = tail.find('\n');
    const std::string_view kept =
        line_end == std::string::npos ? tail : std::string_view(tail).substr(line_end + 1);

    // Opened without creating or truncating, so the file stays the one that a writer may already
    // hold open.
    const Descriptor file(::open(path.c_str(), O_RDWR | O_CLOEXEC));
    if (!file) throw_errno("cannot open " + path.string());
    for (std::size_t written = 0; written < kept.size();) {
      const ssize_t count = ::pwrite(file.get(), kept.data() + written, kept.size() - written,
                                     static_cast<off_t>(written));
      if (count < 0) throw_errno("cannot write " + path.string());
      // pwrite may take fewer bytes than offered; the loop goes on from there.
      written += static_cast<std::size_t>(count);
    }
    if (::ftruncate(file.get(), static_cast<off_t>(kept.size())) != 0) {
      throw_errno("cannot cut " + path.string());
    }
  } catch (const std::system_error&) {
    // A log that cannot be trimmed is no reason not to start.
  }
}

}  // namespace qm::core
