#include "app/updater/target.h"

#include <system_error>

#include <unistd.h>

#include "common/text.h"

namespace qm::updater {

namespace fs = std::filesystem;

fs::path bundle_of(const fs::path& program) {
  return fs::weakly_canonical(fs::absolute(program)).parent_path().parent_path().parent_path();
}

bool writable(const fs::path& path) {
  std::error_code error;
  return fs::exists(path, error) && !error && ::access(path.c_str(), W_OK) == 0;
}

Target choose_target(const fs::path& bundle, const fs::path& system_applications,
                     const fs::path& user_home, const Writable& is_writable) {
  if (bundle.extension() != ".app") return {std::nullopt, std::string(NOT_A_BUNDLE)};
  // A translocated copy runs from a read-only place that the system made up.
  if (!text::contains(bundle.string(), "AppTranslocation") && is_writable(bundle.parent_path()) &&
      is_writable(bundle)) {
    return {bundle, ""};
  }
  const fs::path user_applications = user_home / "Applications";
  for (const fs::path& folder : {system_applications, user_applications}) {
    std::error_code error;
    if (folder == user_applications) {
      fs::create_directory(folder, error);
      if (error) continue;
    }
    const fs::path candidate = folder / "Quillmoor.app";
    const bool free = !fs::exists(candidate, error);
    if (error) continue;
    if (is_writable(folder) && (free || is_writable(candidate))) return {candidate, ""};
  }
  return {std::nullopt, std::string(NO_PLACE)};
}

}  // namespace qm::updater
