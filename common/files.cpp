/*
 * Reads, replaces and locks files through POSIX descriptors, which one helper opens and a
 * Descriptor holds. Reading sizes its buffer from the file's present length but goes on until the
 * end or the limit, whatever that length said. Replacing writes a temporary file next to the
 * target and renames it over. Errors met after opening are caught and thrown again with the path,
 * since a failing descriptor call does not know it.
 */
#include "common/files.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <system_error>

#include <fcntl.h>
#include <fmt/core.h>
#include <sys/file.h>
#include <unistd.h>

#include "common/error.h"

namespace qm::files {
namespace {

constexpr std::size_t MIN_READ = 4096;

Descriptor open(const fs::path& path, int flags) {
  // Without O_CLOEXEC a program started meanwhile would inherit the descriptor, and with it any
  // lock held through it.
  Descriptor file(::open(path.c_str(), flags | O_CLOEXEC, 0666));
  if (!file) throw_errno("cannot open " + path.string());
  return file;
}

std::string read_up_to(const Descriptor& file, std::size_t limit, std::size_t expected) {
  // One spare byte lets the read that finds the end do so without growing the buffer.
  std::string content(std::min(limit, std::max(expected + 1, MIN_READ)), '\0');
  std::size_t filled = 0;
  while (filled < limit) {
    // For a file longer than expected the buffer doubles, from 4096 to 8192 bytes and so on, but
    // never past `limit`.
    if (filled == content.size()) content.resize(std::min(limit, 2 * filled));
    const std::size_t got = file.read_some(std::span(content).subspan(filled)).size();
    if (got == 0) break;
    filled += got;
  }
  content.resize(filled);
  return content;
}

// Lies in the folder of the target, as a rename works only within one file system. The process
// number and the counter keep writers of the same path apart.
fs::path temporary_beside(const fs::path& path) {
  static std::atomic<unsigned> counter;
  return fmt::format("{}.{}-{}.tmp", path.string(), ::getpid(), counter++);
}

// Makes a rename last. Some file systems cannot, and the file is whole either way.
void sync_folder_of(const fs::path& path) {
  // `absolute` gives a bare name such as "f" a parent folder to open.
  const Descriptor folder(::open(fs::absolute(path).parent_path().c_str(), O_RDONLY | O_CLOEXEC));
  if (folder) ::fsync(folder.get());
}

// False only with LOCK_NB; a wait that a signal interrupts starts again.
bool lock(const Descriptor& file, int operation, const fs::path& path) {
  while (::flock(file.get(), operation) != 0) {
    if (errno == EWOULDBLOCK) return false;
    if (errno != EINTR) throw_errno("cannot lock " + path.string());
  }
  return true;
}

}  // namespace

std::string read(const fs::path& path, std::uint64_t offset, std::size_t limit) {
  const Descriptor file = open_for_reading(path);
  try {
    if (offset > 0 && ::lseek(file.get(), static_cast<off_t>(offset), SEEK_SET) < 0) {
      throw_errno("cannot seek");
    }
    // The size is only a hint for the buffer. With 10 bytes and offset 99 the difference is 0
    // instead of wrapping round.
    return read_up_to(file, limit, std::max(size(path).value_or(0), offset) - offset);
  } catch (const std::system_error& error) {
    throw std::system_error(error.code(), "cannot read " + path.string());
  }
}

std::optional<std::string> try_read(const fs::path& path) {
  try {
    return read(path);
  } catch (const std::system_error&) {
    return std::nullopt;
  }
}

std::optional<std::uint64_t> size(const fs::path& path) {
  std::error_code error;
  const std::uint64_t bytes = fs::file_size(path, error);
  if (error) return std::nullopt;
  return bytes;
}

bool exists(const fs::path& path) {
  std::error_code ignored;
  return fs::exists(path, ignored);
}

void replace(const fs::path& path, std::string_view content) {
  const fs::path temporary = temporary_beside(path);
  try {
    const Descriptor file = open_truncated(temporary);
    file.write_all(content);
    // Synced before the rename, or a power cut could leave the final name on content that never
    // reached the disk.
    file.sync();
    fs::rename(temporary, path);
  } catch (const std::system_error& error) {
    ::unlink(temporary.c_str());
    throw std::system_error(error.code(), "cannot write " + path.string());
  }
  sync_folder_of(path);
}

Descriptor open_for_append(const fs::path& path) {
  return open(path, O_WRONLY | O_CREAT | O_APPEND);
}

Descriptor open_truncated(const fs::path& path) { return open(path, O_WRONLY | O_CREAT | O_TRUNC); }

Descriptor open_for_reading(const fs::path& path) { return open(path, O_RDONLY); }

TempDir::TempDir(const fs::path& parent) {
  std::string name = (parent / "quillmoor-XXXXXX").string();
  if (::mkdtemp(name.data()) == nullptr) throw_errno("cannot make a folder in " + parent.string());
  path_ = name;
}

TempDir::~TempDir() {
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

Lock Lock::acquire(const fs::path& path) {
  // flock ties the lock to this one opening of the file, so it excludes holders in the same
  // process too.
  Descriptor file = open_for_append(path);
  lock(file, LOCK_EX, path);
  return Lock(std::move(file));
}

std::optional<Lock> Lock::try_acquire(const fs::path& path) {
  Descriptor file = open_for_append(path);
  if (!lock(file, LOCK_EX | LOCK_NB, path)) return std::nullopt;
  return Lock(std::move(file));
}

}  // namespace qm::files
