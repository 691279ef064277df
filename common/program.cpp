#include "common/program.h"

namespace qm::program {

std::optional<std::filesystem::path> bundle_contents() {
  const std::filesystem::path program = path();
  for (std::filesystem::path folder = program.parent_path(); folder != folder.root_path();
       folder = folder.parent_path()) {
    if (folder.filename() == "Contents") return folder;
  }
  return std::nullopt;
}

}  // namespace qm::program
