/*
 * Builds ZIP archives in memory with libarchive. The writer hands its output to a callback that
 * appends it to a string, and the members go through it in order, header first and then content.
 * Closing the writer completes the archive, so the string is returned only after that has
 * succeeded.
 */
#include "common/testing/zip.h"

#include <stdexcept>

#include <archive.h>
#include <archive_entry.h>
#include <fmt/core.h>

#include "common/handle.h"

namespace qm::test {
namespace {

la_ssize_t append(struct archive*, void* out, const void* bytes, size_t size) {
  static_cast<std::string*>(out)->append(static_cast<const char*>(bytes), size);
  return static_cast<la_ssize_t>(size);
}

}  // namespace

std::string zip(const std::vector<ZipMember>& members) {
  const Handle<struct archive, archive_write_free> writer(archive_write_new());
  archive_write_set_format_zip(writer.get());
  // Without this, libarchive would pad the last block with zero bytes.
  archive_write_set_bytes_in_last_block(writer.get(), 1);
  std::string out;
  if (archive_write_open(writer.get(), &out, nullptr, &append, nullptr) != ARCHIVE_OK) {
    throw std::runtime_error("cannot write a ZIP archive");
  }
  for (const ZipMember& member : members) {
    const Handle<archive_entry, archive_entry_free> entry(archive_entry_new());
    archive_entry_set_pathname(entry.get(), member.name.c_str());
    // A link wins over a trailing slash in the name, and its mode is fixed.
    if (!member.link.empty()) {
      archive_entry_set_filetype(entry.get(), AE_IFLNK);
      archive_entry_set_symlink(entry.get(), member.link.c_str());
      archive_entry_set_perm(entry.get(), 0777);
    } else if (member.name.ends_with('/')) {
      archive_entry_set_filetype(entry.get(), AE_IFDIR);
      archive_entry_set_perm(entry.get(), 0755);
    } else {
      archive_entry_set_filetype(entry.get(), AE_IFREG);
      archive_entry_set_perm(entry.get(), static_cast<mode_t>(member.mode));
      // The size must be set before the header is written, since libarchive takes no more data
      // than it announces.
      archive_entry_set_size(entry.get(), static_cast<la_int64_t>(member.content.size()));
    }
    if (archive_write_header(writer.get(), entry.get()) != ARCHIVE_OK ||
        (!member.content.empty() &&
         archive_write_data(writer.get(), member.content.data(), member.content.size()) < 0)) {
      throw std::runtime_error(
          fmt::format("cannot add {}: {}", member.name, archive_error_string(writer.get())));
    }
  }
  // Writes the central directory, by which readers find the entries.
  if (archive_write_close(writer.get()) != ARCHIVE_OK) {
    throw std::runtime_error(
        fmt::format("cannot end a ZIP archive: {}", archive_error_string(writer.get())));
  }
  return out;
}

std::string zip(std::string_view name, std::string_view content) {
  return zip({{.name = std::string(name), .content = std::string(content)}});
}

}  // namespace qm::test
