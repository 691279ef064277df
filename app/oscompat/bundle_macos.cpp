/*
 * Unpacks a bundle's ZIP archive on macOS by running the system's ditto, and gives the swap script
 * an empty prelude.
 */
#include <stdexcept>
#include <string>
#include <vector>

#include <fmt/core.h>

#include "app/oscompat/bundle.h"
#include "common/process.h"
#include "common/text.h"

namespace qm::oscompat {

void unpack_archive(const std::filesystem::path& archive, const std::filesystem::path& into) {
  // -x extracts, and -k reads the archive as ZIP instead of ditto's default format, CPIO.
  const std::vector<std::string> command = {"ditto", "-x", "-k", archive.string(), into.string()};
  const process::Outcome outcome = process::run({.argv = command}, 30min);
  if (outcome.status.ok()) return;
  // The message carries ditto's own error text, trimmed of its trailing newline.
  throw std::runtime_error(fmt::format("Command '{}' failed with exit status {}: {}",
                                       text::join(command, " "), outcome.status.code,
                                       text::trim(outcome.errors)));
}

// The script's commands are the system's own.
const std::string_view SWAP_PRELUDE = "";

}  // namespace qm::oscompat
