// Installing a downloaded app bundle, where systems differ: unpacking its archive, and the
// commands of the bundle swap script.
#pragma once

#include <filesystem>
#include <string_view>

namespace qm::oscompat {

// Unpacks the ZIP archive into the folder `into`, creating it. Keeps the modes of files and the
// symbolic links. Throws std::runtime_error with the fault's description when the archive cannot
// be read or written out, or when an entry's path or a link's target would lead outside `into`;
// what was unpacked by then stays.
void unpack_archive(const std::filesystem::path& archive, const std::filesystem::path& into);

// Shell text that the bundle swap script runs before its commands. The script calls the macOS
// commands `xattr -dr <attribute> <bundle>` and `open <bundle> [--args <arguments>]`; where they
// do not exist, this defines them as functions: there is no quarantine flag to clear, and a bundle
// is opened by starting its program Contents/MacOS/Quillmoor.
extern const std::string_view SWAP_PRELUDE;

}  // namespace qm::oscompat
