#include <stdexcept>
#include <system_error>
#include <vector>

#include <archive.h>
#include <archive_entry.h>
#include <fmt/core.h>
#include <sys/stat.h>

#include "app/oscompat/bundle.h"
#include "common/handle.h"

namespace qm::oscompat {

namespace fs = std::filesystem;

namespace {

using Reader = Handle<struct archive, archive_read_free>;
using Writer = Handle<struct archive, archive_write_free>;

[[noreturn]] void fail(struct archive* handle, const std::string& action) {
  const char* reason = archive_error_string(handle);
  throw std::runtime_error(
      fmt::format("cannot unpack the archive: {}: {}", action, reason ? reason : "unknown error"));
}

[[noreturn]] void refuse(std::string_view what, std::string_view name) {
  throw std::runtime_error(fmt::format(
      "the archive's {} \"{}\" leads outside the folder it is unpacked into", what, name));
}

// Whether a relative path stays inside its folder when read as it is written.
bool stays_inside(const fs::path& path) {
  if (path.empty() || path.has_root_path()) return false;
  const fs::path normal = path.lexically_normal();
  return !normal.empty() && *normal.begin() != "..";
}

// The kernel follows links inside a link's target, which the written form does not show; so once
// all is unpacked, every link's target is resolved as the system resolves it.
void check_resolved(const fs::path& root, const std::vector<fs::path>& links) {
  for (const fs::path& link : links) {
    std::error_code error;
    const fs::path place = fs::canonical((root / link).parent_path(), error);
    const fs::path target =
        error ? fs::path() : fs::weakly_canonical(place / fs::read_symlink(root / link), error);
    const fs::path inside = target.lexically_relative(root);
    if (error || !stays_inside(inside.empty() ? "." : inside)) refuse("link", link.string());
  }
}

}  // namespace

void unpack_archive(const fs::path& archive, const fs::path& into) {
  fs::create_directories(into);
  const fs::path root = fs::canonical(into);

  const Reader reader(archive_read_new());
  const Writer writer(archive_write_disk_new());
  if (!reader || !writer) throw std::bad_alloc();
  archive_read_support_format_zip(reader.get());
  // Paths are checked above and written absolute under the root; never through a link. Modes
  // but not owners.
  archive_write_disk_set_options(writer.get(), ARCHIVE_EXTRACT_PERM | ARCHIVE_EXTRACT_TIME |
                                                   ARCHIVE_EXTRACT_SECURE_SYMLINKS |
                                                   ARCHIVE_EXTRACT_SECURE_NODOTDOT);
  if (archive_read_open_filename(reader.get(), archive.c_str(), 65536) != ARCHIVE_OK) {
    fail(reader.get(), "opening " + archive.string());
  }

  std::vector<fs::path> links;
  archive_entry* entry = nullptr;
  while (true) {
    const int read = archive_read_next_header(reader.get(), &entry);
    if (read == ARCHIVE_EOF) break;
    if (read != ARCHIVE_OK) fail(reader.get(), "reading");

    const std::string name = archive_entry_pathname(entry) ? archive_entry_pathname(entry) : "";
    if (!stays_inside(name)) refuse("entry", name);
    const mode_t type = archive_entry_filetype(entry);
    if (const char* target = archive_entry_symlink(entry); type == AE_IFLNK) {
      const std::string written = target ? target : "";
      if (fs::path(written).has_root_path() ||
          !stays_inside(fs::path(name).parent_path() / written)) {
        refuse("link", name);
      }
      links.emplace_back(name);
    } else if (const char* original = archive_entry_hardlink(entry); original != nullptr) {
      if (!stays_inside(original)) refuse("link", name);
      archive_entry_set_hardlink(entry, (root / original).c_str());
    } else if (type != AE_IFREG && type != AE_IFDIR) {
      throw std::runtime_error(
          fmt::format("the archive's entry \"{}\" is no file or folder", name));
    }
    // Set-user-id and the like have no place in a download.
    archive_entry_set_perm(entry, archive_entry_perm(entry) & 0777);
    archive_entry_set_pathname(entry, (root / name).c_str());

    if (archive_write_header(writer.get(), entry) != ARCHIVE_OK) fail(writer.get(), name);
    const void* block = nullptr;
    size_t size = 0;
    la_int64_t offset = 0;
    while (true) {
      const int got = archive_read_data_block(reader.get(), &block, &size, &offset);
      if (got == ARCHIVE_EOF) break;
      if (got != ARCHIVE_OK) fail(reader.get(), name);
      if (archive_write_data_block(writer.get(), block, size, offset) != ARCHIVE_OK) {
        fail(writer.get(), name);
      }
    }
    if (archive_write_finish_entry(writer.get()) != ARCHIVE_OK) fail(writer.get(), name);
  }
  // Sets the folders' own modes and times, which waited for their contents.
  if (archive_write_close(writer.get()) != ARCHIVE_OK) fail(writer.get(), "finishing");
  check_resolved(root, links);
}

// `open` starts the bundle's program and waits for it: the launcher returns once its server runs.
const std::string_view SWAP_PRELUDE = R"(xattr() { :; }
open() {
  bundle="$1"; shift
  [ "${1:-}" = --args ] && shift
  "$bundle/Contents/MacOS/Quillmoor" "$@"
}
)";

}  // namespace qm::oscompat
